// TORVI on the Linux host: the MCR values on the mapped device's lines, its texts, WIN.COM
// found in the current directory, along PATH, or not at all; its own options, and its run from
// the system-shutdown hook, where WIN.COM is the machine's restart.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "dospower/torvi.h"
#include "platform/host/host_serial.h"
#include "platform/host/host_torvi.h"
#include "tests/host/host_power_fake.h"
#include "tests/host/host_serial_fake.h"
#include "tests/host/host_test_util.h"

namespace {

using host_test::FakeSerialSystem;

struct LineCase {
  const char* name;
  std::vector<std::string> args;
  const char* device;  // the device the port word selects (COM3 when none matches)
  const char* banner;
};

class TorviLinesTest : public ::testing::TestWithParam<LineCase> {
 protected:
  void SetUp() override { host::use_serial_system(&sys_); }
  void TearDown() override { host::use_serial_system(nullptr); }
  FakeSerialSystem sys_;
};

// Without OFF: RTS up (the light red), DTR down, the banner on standard output, status 0.
TEST_P(TorviLinesTest, WithoutOffRaisesRtsOnly) {
  const LineCase& c = GetParam();
  sys_.environment["VANTREL_COM2"] = "/dev/ttyUSB7";
  sys_.devices["/dev/ttyUSB7"];
  std::vector<std::string> words = {"torvi"};
  words.insert(words.end(), c.args.begin(), c.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  for (auto& [path, device] : sys_.devices) device.lines = TIOCM_DTR;

  ::testing::internal::CaptureStdout();
  int status = torvi_main(static_cast<int>(words.size()), argv.data());
  std::string out = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, std::string("torvi.c version 1.0 Com Port Address: ") + c.banner + "\n");
  for (auto& [path, device] : sys_.devices) {
    int expected = path == c.device ? TIOCM_RTS : TIOCM_DTR;
    EXPECT_EQ(device.lines, expected) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Words, TorviLinesTest,
                         ::testing::Values(LineCase{"NoArguments", {}, "/dev/ttyS2", "03e8"},
                                           LineCase{"Com1On", {"COM1", "ON"}, "/dev/ttyS0", "03f8"},
                                           LineCase{"MappedCom2", {"com2"}, "/dev/ttyUSB7", "02f8"},
                                           LineCase{"SingleOff", {"OFF"}, "/dev/ttyS2", "03e8"},
                                           LineCase{
                                               "Com4Of", {"COM4", "OF"}, "/dev/ttyS3", "02e8"}),
                         [](const auto& info) { return std::string(info.param.name); });

/// Whether WIN.COM would be found from this process: in its working directory or along PATH.
bool win_com_reachable() {
  if (access("WIN.COM", X_OK) == 0)
    return true;
  const char* path = getenv("PATH");
  std::string list = path ? path : "";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos)
      end = list.size();
    std::string dir = list.substr(start, end - start);
    if (access(((dir.empty() ? "." : dir) + "/WIN.COM").c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

// The whole off mode takes its fourteen seconds; the four runs go side by side. torvi runs on
// fake ttys (the helper program), so no device of this machine is touched.
TEST(TorviHost, OffModeRestartsWindowsFromTheCurrentDirectoryOrPath) {
  host_test::TempDir here, elsewhere, on_path;
  host_test::write_recorder(here / "WIN.COM", here / "ran");
  host_test::write_recorder(on_path / "WIN.COM", on_path / "ran");
  std::vector<std::string> env = host_test::missing_ports();
  std::vector<std::string> path_env = env;
  path_env.push_back("PATH=" + on_path.path() + ":/usr/bin:/bin");
  std::vector<std::string> bare_env = env;
  bare_env.push_back("PATH=/nonexistent-vantrel");

  std::vector<std::string> argv = {TORVI_ON_FAKE_PORT, "COM2", "OFF"};
  auto in_directory =
      std::async(std::launch::async, [&] { return host_test::run(argv, env, here.path(), 40); });
  auto along_path = std::async(
      std::launch::async, [&] { return host_test::run(argv, path_env, elsewhere.path(), 40); });
  auto missing = std::async(std::launch::async,
                            [&] { return host_test::run(argv, bare_env, elsewhere.path(), 40); });

  // Meanwhile the same in this process over the recording line layer, where WIN.COM is found
  // nowhere: the MCR values, and the texts exactly.
  ASSERT_FALSE(win_com_reachable()) << "a WIN.COM in the working directory or along PATH";
  FakeSerialSystem sys;
  sys.environment["VANTREL_COM2"] = "/dev/ttyUSB3";
  sys.devices["/dev/ttyUSB3"];
  host::use_serial_system(&sys);
  std::string word0 = "torvi", word1 = "COM2", word2 = "OFF";
  char* words[] = {word0.data(), word1.data(), word2.data(), nullptr};
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  int status = torvi_main(3, words);
  std::string out = ::testing::internal::GetCapturedStdout();
  std::string err = ::testing::internal::GetCapturedStderr();
  host::use_serial_system(nullptr);

  host_test::Run runs[] = {in_directory.get(), along_path.get(), missing.get()};

  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "torvi.c version 1.0 Com Port Address: 02f8\n");
  std::string expected_err = "Power has failed - shutting system off in 10 seconds\n";
  for (int k = 10; k >= 1; --k) expected_err += "\r" + std::to_string(k) + "  ";
  expected_err += "\nPower was restored - restarting Windows\n";
  expected_err += "Power failed and failed to restart Windows\n";
  EXPECT_EQ(err, expected_err);
  std::vector<std::string> line_calls;
  for (const std::string& call : sys.calls) {
    if (call.rfind("ioctl TIOCMBI", 0) == 0)
      line_calls.push_back(call);
  }
  EXPECT_EQ(line_calls,
            (std::vector<std::string>{"ioctl TIOCMBIS DTR|RTS", "ioctl TIOCMBIC DTR|RTS"}));
  EXPECT_EQ(sys.devices["/dev/ttyUSB3"].lines, 0);

  std::vector<std::string> texts = {"Power has failed - shutting system off in 10 seconds\n"};
  for (int k = 10; k >= 1; --k) texts.push_back("\r" + std::to_string(k) + "  ");
  texts.push_back("\nPower was restored - restarting Windows\n");
  for (const host_test::Run& run : runs) {
    EXPECT_EQ(run.out, "torvi.c version 1.0 Com Port Address: 02f8\n");
    size_t at = 0;
    for (const std::string& text : texts) {
      size_t found = run.err.find(text, at);
      ASSERT_NE(found, std::string::npos) << text << " in " << run.err;
      at = found + text.size();
    }
  }
  EXPECT_EQ(runs[0].status, 0);
  EXPECT_TRUE(host_test::exists(here / "ran"));
  EXPECT_EQ(runs[1].status, 0);
  EXPECT_TRUE(host_test::exists(on_path / "ran"));
  EXPECT_EQ(runs[2].status, 0);
  std::string failed = "Power failed and failed to restart Windows\n";
  ASSERT_GE(runs[2].err.size(), failed.size());
  EXPECT_EQ(runs[2].err.substr(runs[2].err.size() - failed.size()), failed);
  EXPECT_EQ(runs[0].err.find(failed), std::string::npos);
}

#ifdef TORVI_EXE
// The real program, with every COMn on a missing path: what it answers without a port, and
// that a port it cannot reach is an error, said before anything is switched or counted down.
TEST(TorviHost, HelpAndVersionTouchNoPortAndAPortOutOfReachIsAnError) {
  std::vector<std::string> env = host_test::missing_ports();
  host_test::Run help = host_test::run({TORVI_EXE, "--help"}, env, "", 10);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: torvi [COMn [OFF]]\n", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  host_test::Run version = host_test::run({TORVI_EXE, "--version"}, env, "", 10);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "torvi.c version 1.0 (Vantrel V1.1, Linux host)\n");
  EXPECT_EQ(version.err, "");

  struct Case {
    std::vector<std::string> words;
    const char* port;
  } cases[] = {{{"COM2", "OFF"}, "COM2"}, {{}, "COM3"}, {{"com4"}, "COM4"}};
  for (const Case& c : cases) {
    std::vector<std::string> argv = {TORVI_EXE};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    auto before = std::chrono::steady_clock::now();
    host_test::Run r = host_test::run(argv, env, "", 20);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5)) << c.port;
    EXPECT_EQ(r.status, 1) << c.port;
    EXPECT_EQ(r.out, "") << c.port;
    std::string device = std::string("/nonexistent/vantrel-test/ttyCOM") + (c.port + 3);
    EXPECT_NE(r.err.find(std::string("cannot use ") + c.port + " (" + device + ")"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(std::string("torvi: ") + c.port + " cannot be reached"), std::string::npos)
        << r.err;
  }
}
#endif

// ---- The system-shutdown hook's run -----------------------------------------------------------

/// A root as the machine has it at the end of a poweroff, with `record` as the record's text
/// (none when null).
struct HookRoot {
  host_test::TempDir dir;
  explicit HookRoot(const char* record) {
    std::filesystem::create_directories(dir / "run/vantrel");
    if (record)
      host_test::write_file(dir / "run/vantrel/ups-shutdown", record);
  }
  std::string path() const { return dir.path(); }
};

#ifdef TORVI_EXE
// Against a root of its own the hook never restarts anything; the runs that reach the end of
// the countdown are below.
TEST(TorviShutdownHook, NothingRecordedNothingDoneAndARecordRefusedOrOutOfReachIsAnError) {
  struct Case {
    const char* what;
    const char* verb;
    const char* record;
    int status;
    const char* err;  ///< a text standard error holds (empty: it is empty)
  } cases[] = {
      {"nothing recorded", "poweroff", nullptr, 0, ""},
      {"nothing recorded at a reboot", "reboot", nullptr, 0, ""},
      {"a hostile record", "poweroff",
       "vantrel ups-shutdown 1\nargs COM1 OFF; reboot\ndevice /dev/ttyS0\n", 1,
       "/run/vantrel/ups-shutdown is not a shutdown record"},
      {"a device out of reach", "poweroff",
       "vantrel ups-shutdown 1\nargs COM2 OFF\ndevice /dev/vantrel-test-missing/ttyX\n", 1,
       "torvi: COM2 cannot be reached: nothing was switched"},
      {"an unknown verb", "suspend", nullptr, 2, "not suspend"},
  };
  for (const Case& c : cases) {
    HookRoot root(c.record);
    host_test::Run r = host_test::run({TORVI_EXE, "--shutdown-hook", c.verb, "--root", root.path()},
                                      host_test::missing_ports(), "", 20);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what;
    if (*c.err)
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.what << ": " << r.err;
    else
      EXPECT_EQ(r.err, "") << c.what;
  }
}
#endif

#ifdef TORVI_EXE
// The installed program refuses a record that another user could have put there, before it
// touches a port.
TEST(TorviShutdownHook, ARecordInAFolderOthersMayWriteIsRefused) {
  HookRoot root("vantrel ups-shutdown 1\nargs COM1 OFF\ndevice /dev/ttyS0\n");
  ASSERT_EQ(::chmod((root.dir / "run/vantrel").c_str(), 0777), 0);
  host_test::Run r = host_test::run({TORVI_EXE, "--shutdown-hook", "poweroff", "--root", root.path()},
                                    host_test::missing_ports(), "", 20);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "torvi: " + root.path() +
                       "/run/vantrel/ups-shutdown is not a shutdown record (run/vantrel may be "
                       "written by other users): nothing was switched\n");
}
#endif

/// The texts of a whole off mode on standard error, up to the end of the countdown's wait.
std::string off_mode_texts() {
  std::string texts = "Power has failed - shutting system off in 10 seconds\n";
  for (int k = 10; k >= 1; --k) texts += "\r" + std::to_string(k) + "  ";
  return texts + "\nPower was restored - restarting Windows\n";
}

struct HookCase {
  const char* name;
  bool cts;          ///< the UPS still reports on battery at the end of the countdown
  bool cts_unread;   ///< CTS can no longer be read then (the device went away)
  bool restart;      ///< the machine is restarted
  const char* says;  ///< torvi's own line at the step that would start Windows
};

class TorviHookRun : public ::testing::TestWithParam<HookCase> {};

/// What the hook's run in this process gave, on `sys` and the recording machine.
struct HookOutcome {
  int status = -1;
  std::string out;
  std::string err;
};

HookOutcome run_hook(const HookRoot& root, FakeSerialSystem& sys, host_test::RecordingPower& power) {
  host::use_serial_system(&sys);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  HookOutcome outcome;
  outcome.status = host::run_shutdown_hook(root.path(), "poweroff", power, torvi_main);
  outcome.out = ::testing::internal::GetCapturedStdout();
  outcome.err = ::testing::internal::GetCapturedStderr();
  host::use_serial_system(nullptr);
  return outcome;
}

// The hook's run in this process, on the recording line layer and the recording machine: the
// recorded device gets DTR and RTS up after the countdown and both down after the wait, and
// then the machine is restarted only when the mains is back: CTS read, and clear.
TEST_P(TorviHookRun, TheRecordedPortGetsTheLinesInOrderAndTheMachineRestartsWhenTheMainsIsBack) {
  const HookCase& c = GetParam();
  HookRoot root("vantrel ups-shutdown 1\nargs COM2 OFF\ndevice /dev/ttyUSB5\n");
  FakeSerialSystem sys;
  sys.devices["/dev/ttyUSB5"].lines = TIOCM_RTS;
  sys.set_cts("/dev/ttyUSB5", c.cts);
  if (c.cts_unread)
    sys.devices["/dev/ttyUSB5"].reads_left = 1;  // the read at the opening, then none
  host_test::RecordingPower power;
  auto [status, out, err] = run_hook(root, sys, power);

  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "torvi.c version 1.0 Com Port Address: 02f8\n");
  std::vector<std::string> line_calls;
  for (const std::string& call : sys.calls) {
    if (call.rfind("open ", 0) == 0 || call.rfind("ioctl TIOCMBI", 0) == 0)
      line_calls.push_back(call);
  }
  EXPECT_EQ(line_calls, (std::vector<std::string>{"open /dev/ttyUSB5", "ioctl TIOCMBIS DTR|RTS",
                                                  "ioctl TIOCMBIC DTR|RTS"}));
  EXPECT_EQ(sys.devices["/dev/ttyUSB5"].lines, 0);
  std::string expected = off_mode_texts() + c.says;
  if (c.restart) {
    EXPECT_EQ(power.calls, std::vector<std::string>{"restart"});
    expected += "torvi: cannot restart the machine: Operation not permitted; it goes off\n";
  } else {
    EXPECT_EQ(power.calls, std::vector<std::string>{});
  }
  expected += "Power failed and failed to restart Windows\n";
  EXPECT_EQ(err, expected);
  if (c.cts_unread) {
    EXPECT_EQ(sys.reports,
              std::vector<std::string>{"COM2 (/dev/ttyUSB5) is gone: no CTS until it is back"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Mains, TorviHookRun,
    ::testing::Values(HookCase{"Back", false, false, true,
                               "torvi: the mains is back: restarting the machine\n"},
                      HookCase{"StillOut", true, false, false,
                               "torvi: the UPS still runs on battery, so the power was not "
                               "restored: the machine is not restarted and goes off\n"},
                      HookCase{"Unread", false, true, false,
                               "torvi: CTS cannot be read, so the mains may still be off: the "
                               "machine is not restarted and goes off\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// As root at the end of a poweroff the hook drives what the record names: a device reached
// through a link, through a folder that others may write, or that is no character device is
// refused before a line moves.
TEST(TorviHookDevice, ADeviceNotReachedPlainlyIsRefusedAndNothingIsSwitched) {
  struct Case {
    int path_error;
    const char* reason;
  } cases[] = {{ELOOP, "a symbolic link lies on its path"},
               {EPERM, "a folder on its path may be written by other users"},
               {ENODEV, "not a character device"}};
  for (const Case& c : cases) {
    HookRoot root("vantrel ups-shutdown 1\nargs COM2 OFF\ndevice /dev/ttyUSB5\n");
    FakeSerialSystem sys;
    sys.devices["/dev/ttyUSB5"].path_error = c.path_error;
    host_test::RecordingPower power;
    auto [status, out, err] = run_hook(root, sys, power);
    EXPECT_EQ(status, 1) << c.reason;
    EXPECT_EQ(out, "") << c.reason;
    EXPECT_EQ(err, "torvi: COM2 cannot be reached: nothing was switched\n") << c.reason;
    EXPECT_EQ(sys.reports,
              std::vector<std::string>{std::string("cannot use COM2 (/dev/ttyUSB5): ") + c.reason});
    EXPECT_EQ(sys.open_count(), 0);
    EXPECT_TRUE(power.calls.empty());
  }
}

// The real program's trial run under a root of its own, on the helper's fake ttys: the whole
// course, and no restart; with the mains back the trial ends where the machine would restart,
// so nothing after it says that the restart failed.
TEST(TorviShutdownHook, ATrialUnderARootOfItsOwnRunsTheWholeCourseAndRestartsNothing) {
  HookRoot root("vantrel ups-shutdown 1\nargs COM2 OFF\ndevice /dev/vantrel-fake/ttyCOM2\n");
  host_test::Run r = host_test::run(
      {TORVI_ON_FAKE_PORT, "--shutdown-hook", "poweroff", "--root", root.path()}, {}, "", 40);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "torvi.c version 1.0 Com Port Address: 02f8\n");
  EXPECT_EQ(r.err, off_mode_texts() + "torvi: the mains is back: a trial under " + root.path() +
                       ", so the machine is not restarted\n");
}

}  // namespace
