// TORVI over the Windows backend on a fake Windows: the banner, the countdown on the clock, the
// lines of the port and WIN.COM looked for and run in its place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dospower/torvi.h"
#include "tests/win32/win32_fake.h"

namespace {

using win32_test::Exited;
using win32_test::OnFakeWindows;

// Calls `torvi_main` inside the test process. The pointers in `argv` lead into `words`, which is
// held by value and so outlives the call. An end through the `Exited` exception is returned as
// 1000 plus its status, to tell it from a plain return: status 3 gives 1003.
int run_torvi(std::vector<std::string> words) {
  std::vector<char*> argv;
  static std::string name = "TORVI.EXE";
  argv.push_back(name.data());
  for (std::string& word : words) argv.push_back(word.data());
  try {
    return torvi_main(static_cast<int>(argv.size()), argv.data());
  } catch (const Exited& exited) {
    return 1000 + exited.status;
  }
}

// Each number starts with a carriage return and so overwrites the one before; the trailing blanks
// wipe out the second digit of 10.
const char kCountdown[] =
    "Power has failed - shutting system off in 10 seconds\n"
    "\r10  \r9  \r8  \r7  \r6  \r5  \r4  \r3  \r2  \r1  "
    "\nPower was restored - restarting Windows\n";

TEST(TorviOnWindows, OffRaisesBothLinesAfterTheCountdownAndRunsWindowsInItsPlace) {
  OnFakeWindows windows;
  auto& fake = windows.fake;
  fake.add_port("\\\\.\\COM2");
  // One folder without and one with a trailing backslash: the paths expected below have a single
  // backslash either way.
  fake.env["PATH"] = "C:\\windows\\system32;C:\\WIN31\\";
  fake.files.insert("C:\\WIN31\\WIN.COM");
  fake.run_status = 3;
  EXPECT_EQ(run_torvi({"com2", "off"}), 1003) << "ends with the status of what ran in its place";
  EXPECT_EQ(fake.out, "torvi.c version 1.0 Com Port Address: 02f8\n");
  EXPECT_EQ(fake.err, kCountdown);
  // Ten countdown steps of 1000 ms and two waits of 2000 ms: 10000 + 4000.
  EXPECT_EQ(fake.slept_ms, 14000u);
  std::vector<std::string> lines;
  // Keeps just the line requests, sleeps and runs, in the order they were made, so that other
  // calls on the fake do not disturb the comparison.
  for (const std::string& call : fake.calls) {
    if (call.rfind("escape", 0) == 0 || call.rfind("sleep", 0) == 0 || call.rfind("run", 0) == 0)
      lines.push_back(call);
  }
  std::vector<std::string> expected(10, "sleep 1000");
  // The numbers are those of `EscapeCommFunction`: 5 sets DTR, 3 sets RTS, 6 clears DTR, 4 clears
  // RTS. Both lines are thus up for 4 seconds and down again before WIN.COM runs.
  for (const char* call : {"escape 5", "escape 3", "sleep 2000", "sleep 2000", "escape 6",
                           "escape 4", "run C:\\WIN31\\WIN.COM \"C:\\WIN31\\WIN.COM\""})
    expected.push_back(call);
  EXPECT_EQ(lines, expected);
  // The current directory comes first, then the PATH entries in order.
  std::vector<std::string> looked = fake.calls_of("exists");
  std::vector<std::string> places = {"exists .\\WIN.COM", "exists C:\\windows\\system32\\WIN.COM",
                                     "exists C:\\WIN31\\WIN.COM"};
  EXPECT_EQ(looked, places);
}

// No WIN.COM is put into the fake's files, so the search fails after the full countdown. The
// result 0, not 1000, shows that `torvi_main` returned by itself. Upper-case words also show that
// case does not matter.
TEST(TorviOnWindows, WithoutWindowsToRunItSaysSoAndEndsWithZero) {
  OnFakeWindows windows;
  windows.fake.add_port("\\\\.\\COM4");
  EXPECT_EQ(run_torvi({"COM4", "OFF"}), 0);
  EXPECT_EQ(windows.fake.out, "torvi.c version 1.0 Com Port Address: 02e8\n");
  EXPECT_EQ(windows.fake.err,
            std::string(kCountdown) + "Power failed and failed to restart Windows\n");
  EXPECT_TRUE(windows.fake.calls_of("run").empty());
}

TEST(TorviOnWindows, WithoutOffOnlyRtsGoesUp) {
  struct Case {
    std::vector<std::string> words;
    const char* device;
    const char* banner;
  };
  // No words at all fall back to COM3. A lone OFF does so too and starts no countdown: as the
  // first word it does not act as the switch that it is after a port name.
  const Case cases[] = {
      {{}, "\\\\.\\COM3", "torvi.c version 1.0 Com Port Address: 03e8\n"},
      {{"COM1", "ON"}, "\\\\.\\COM1", "torvi.c version 1.0 Com Port Address: 03f8\n"},
      {{"OFF"}, "\\\\.\\COM3", "torvi.c version 1.0 Com Port Address: 03e8\n"},
  };
  for (const Case& c : cases) {
    // A new fake for each case, so that lines raised in one cannot satisfy the next.
    OnFakeWindows windows;
    windows.fake.add_port(c.device);
    EXPECT_EQ(run_torvi(c.words), 0);
    EXPECT_EQ(windows.fake.out, c.banner);
    EXPECT_EQ(windows.fake.err, "");
    EXPECT_TRUE(windows.fake.port(c.device).rts) << c.device;
    EXPECT_FALSE(windows.fake.port(c.device).dtr) << c.device;
    EXPECT_EQ(windows.fake.slept_ms, 0u);
  }
}

// No port is added to the fake, so the open fails; the banner still comes out and the status stays
// 0.
TEST(TorviOnWindows, APortThatCannotBeOpenedIsReportedAndTheProgramGoesOn) {
  OnFakeWindows windows;
  EXPECT_EQ(run_torvi({"COM3"}), 0);
  EXPECT_EQ(windows.fake.out, "torvi.c version 1.0 Com Port Address: 03e8\n");
  EXPECT_EQ(windows.fake.err, "cannot use COM3 (\\\\.\\COM3): no such port\n");
}

}  // namespace
