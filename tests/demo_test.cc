// The demo scenario: an office day with the fax program, an upload and a power failure.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runner/scenario_run.h"
#include "tests/support/file_bytes.h"

namespace runner {
namespace {

// Runs scenario files from the source tree and checks the trace each run returns, whose lines hold
// a time in milliseconds, a blank and an event. The Demo tests share the result of a single run
// and only read it; the example and screen tests make runs of their own. Order is checked by
// passing the time found for one event as the start of the search for the next.
std::string demo_text() {
  return support::read_bytes(std::string(VANTREL_SOURCE_DIR) + "/scenarios/demo.scn");
}

/// The time of the first trace line holding `event` at or after `from`; -1 when none.
long first_time(const std::vector<std::string>& trace, const std::string& event, long from = 0) {
  for (const std::string& line : trace) {
    size_t blank = line.find(' ');
    long time = std::stol(line.substr(0, blank));
    // The whole rest of the line must match: "rts 1" finds "1000 rts 1" but not "1000 rts 10". Two
    // events in the same millisecond both pass the time test, whichever was traced first.
    if (time >= from && line.compare(blank + 1, std::string::npos, event) == 0)
      return time;
  }
  return -1;
}

// For events whose full text a test does not spell out, such as a log line that goes on after
// "Power failed on ". It tells nothing about when the event came.
bool has_event_containing(const std::vector<std::string>& trace, const std::string& part) {
  for (const std::string& line : trace) {
    if (line.find(part) != std::string::npos)
      return true;
  }
  return false;
}

class Demo : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string text = demo_text();
    // A failed assertion only leaves this function, so result_ stays null and SetUp then fails the
    // test before its body can dereference it.
    ASSERT_FALSE(text.empty()) << "scenarios/demo.scn not found";
    result_ = new RunResult(run_scenario(text, "demo.scn", RunOptions{}));
  }
  static void TearDownTestSuite() {
    delete result_;
    result_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(result_, nullptr); }
  static RunResult* result_;
};

RunResult* Demo::result_ = nullptr;

TEST_F(Demo, RunsToItsEnd) {
  ASSERT_NE(result_, nullptr);
  EXPECT_EQ(result_->exit_status, 0) << (result_->errors.empty() ? "" : result_->errors[0]);
  // The message is evaluated only when the check fails, and then warnings[0] exists. The line
  // above needs its own test for empty, as its check is on the status and not on the errors.
  EXPECT_TRUE(result_->warnings.empty()) << result_->warnings[0];
}

TEST_F(Demo, TheLightShowsRedAndGreen) {
  const auto& trace = result_->trace;
  long red = first_time(trace, "rts 1");
  ASSERT_GE(red, 0);
  // Searching from the time of red means that an earlier "rts 0" does not count.
  EXPECT_GE(first_time(trace, "rts 0", red), 0);
  // The call at 40 s makes the light blink fast.
  EXPECT_GE(first_time(trace, "timer 250", 40000), 40000);
}

TEST_F(Demo, TheUploadIsReported) {
  // The trace writes a newline in a log text as a backslash and an n, hence the doubled backslash
  // here.
  EXPECT_TRUE(has_event_containing(result_->trace, "log \"\\n*** New file(s) uploaded"));
}

TEST_F(Demo, ThePowerFailureShutsDownIntoTorviAndSwitchesOff) {
  const auto& trace = result_->trace;
  EXPECT_TRUE(has_event_containing(trace, "log \"**********************  Power failed on "));
  EXPECT_TRUE(has_event_containing(trace, "shell \"batchrun.exe\" \"poweroff.wbt\" \"C:\\\\\""));
  EXPECT_TRUE(has_event_containing(trace, "close \"Notepad - LETTER.TXT\""));
  EXPECT_TRUE(has_event_containing(trace, "terminate \"Clock\""));
  long exit_windows =
      first_time(trace, "exitwindows \"C:\\\\WINDOWS\\\\TORVI.EXE\" \"COM2 OFF\" ok");
  // Also fails when the event is missing, since -1 is below 160000. It must stop the test: a start
  // of -1 would let the next search match anywhere in the trace.
  ASSERT_GE(exit_windows, 160000);
  // TORVI raises DTR and RTS on COM2's modem control register, and the UPS switches off.
  long torvi_off = first_time(trace, "out 02fc 03", exit_windows);
  ASSERT_GE(torvi_off, exit_windows);
  long power_off = first_time(trace, "power off", torvi_off);
  EXPECT_GE(power_off, torvi_off);
  EXPECT_FALSE(has_event_containing(trace, "exec \"WIN.COM\""));
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

struct Example {
  const char* file;      // under scenarios/
  const char* expected;  // a part of one trace line
};

// Each example scenario runs to its end and shows what it is there for.
TEST(ExampleScenarios, EachRunsToItsEndAndShowsItsPoint) {
  const Example examples[] = {
      {"examples/power_restored.scn", "log \"Power restored and stable by "},
      {"examples/restart_windows.scn", "exec \"WIN.COM\" ok"},
      {"examples/torvi_alone.scn", "out 02ec 00"},
      {"examples/port_busy.scn", "box \"Fatal Error\""},
      {"examples/follow_secondary.scn", "log \"Forced shutdown requested by the UPS server on "},
  };
  for (const Example& e : examples) {
    std::string text =
        support::read_bytes(std::string(VANTREL_SOURCE_DIR) + "/scenarios/" + e.file);
    ASSERT_FALSE(text.empty()) << e.file;
    RunResult r = run_scenario(text, e.file, RunOptions{});
    EXPECT_EQ(r.exit_status, 0) << e.file << ": " << (r.errors.empty() ? "" : r.errors[0]);
    EXPECT_TRUE(r.warnings.empty()) << e.file << ": " << r.warnings[0];
    // The checks on a run are EXPECTs, so one failing example does not keep the later ones from
    // running; only an empty or missing file ends the loop.
    EXPECT_TRUE(has_event_containing(r.trace, e.expected)) << e.file << " lacks " << e.expected;
  }
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

TEST(DemoScreen, ShowsTheLogWindowAsLastSeenBeforeThePowerWentOff) {
  RunOptions options;
  // The shared Demo result was made with default options, so this test runs the scenario again
  // with the screen asked for.
  options.screen = true;
  RunResult r = run_scenario(demo_text(), "demo.scn", options);
  ASSERT_EQ(r.exit_status, 0);
  EXPECT_TRUE(r.screen.empty()) << "the PC is off at the end";
  // The last screen dates from the moment Windows was left, not from the later power off.
  EXPECT_EQ(r.last_screen_time,
            first_time(r.trace, "exitwindows \"C:\\\\WINDOWS\\\\TORVI.EXE\" \"COM2 OFF\" ok"));
  // A row must equal the text in full, but may stand anywhere on the screen.
  bool found = false;
  for (const std::string& row : r.last_screen)
    found = found || row == "Killing Windows & Power to UPS in 15 seconds";
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace runner
