// Starting and stopping the monitor on the simulated PC: the banner, the three fatal start
// failures, and the stop sequence however often it runs.
#include <functional>
#include <string>
#include <vector>

#include "monitor/monitor.h"
#include "tests/support/core_pc.h"

namespace {

using StartupTest = core_test::MonitorPC;

constexpr const char* kBanner =
    "\n*** System booted or Vantrel.exe restarted at Mon Jan 03 09:05:00 1994\n";

int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(StartupTest, NormalStartLogsTheBannerAndRunsUntilClosed) {
  pc_->at(1000, [] {
    const MonitorState& s = state();
    EXPECT_EQ(s.startup_blink, 5);
    EXPECT_EQ(s.light_red, 1);
    EXPECT_EQ(s.cycle_period, 3000);
    EXPECT_EQ(s.cycle_credit, 3000);
    EXPECT_EQ(s.scan_countdown, 3000);
    EXPECT_EQ(s.power_countdown, 15000);
    EXPECT_EQ(s.log_file.state, LogFile::State::Open);
  });
  pc_->at(2000, [this] { pc_->user_close(); });
  run_until(10000);
  EXPECT_EQ(file_text(kLogPath), kBanner);
  EXPECT_EQ(times_of("timer 3000"), std::vector<sim::Millis>{0});
  EXPECT_TRUE(texts_of("box").empty()) << trace_text();
  EXPECT_EQ(texts_of("exit"), std::vector<std::string>{"exit 0"}) << trace_text();
  EXPECT_EQ(file_text(kIniPath), "[vantrel]\nUnreadmessages=0\n");
}

TEST_F(StartupTest, BannerCompletesAnUnfinishedLastLine) {
  ASSERT_TRUE(pc_->write_file(kLogPath, "earlier run\r\nno line end"));
  pc_->at(2000, [this] { pc_->user_close(); });
  run_until(10000);
  EXPECT_EQ(file_text(kLogPath), std::string("earlier run\nno line end") + kBanner);
}

struct FatalCase {
  const char* what;
  std::vector<std::string> settings;
  std::function<void(sim::SimPC&)> arrange;
  const char* text;
  std::vector<sim::Millis> ticks;  // behind the box, which is answered at 7500 ms
};

// Each failure is shown in the box before the window was ever visible; ticks that come while it
// is up run with what is open; after OK the stop sequence runs and the program ends with 0. A
// port that fails leaves the start-up blink unset, so the timer keeps its 3000 ms.
TEST_F(StartupTest, FatalStartFailuresShowTheBoxAndEndWithStatusZero) {
  const FatalCase cases[] = {
      {"no timer",
       {},
       [](sim::SimPC& pc) { pc.fail_set_timer(1); },
       "Couldn't allocate timer function",
       {}},
      {"driver cannot open the port",
       {"WindowsIO=1", "Comport=2"},
       [](sim::SimPC& pc) { pc.set_port(2, sim::PortAvailability::Absent); },
       "Couldn't open COMM port",
       {3000, 6000}},
      {"port held by another program",
       {"WindowsIO=1", "Comport=1"},
       [](sim::SimPC& pc) { pc.set_port(1, sim::PortAvailability::Busy); },
       "Couldn't open COMM port",
       {3000, 6000}},
      {"no log file",
       {},
       [](sim::SimPC& pc) { ASSERT_TRUE(pc.make_dir("C:\\VANTREL.LOG")); },
       "Couldn't open Log file: VANTREL.LOG",
       {3000, 4000, 5000, 6000, 7000}},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    settings(c.settings);
    c.arrange(*pc_);
    pc_->at(7500, [this] { EXPECT_TRUE(pc_->user_ok()); });
    run_until(20000);
    EXPECT_EQ(texts_of("box"),
              std::vector<std::string>{std::string("box \"Fatal Error\" \"") + c.text + "\""})
        << trace_text();
    EXPECT_TRUE(texts_of("show").empty()) << trace_text();
    EXPECT_EQ(times_of("tick"), c.ticks) << trace_text();
    EXPECT_EQ(texts_of("exit"), std::vector<std::string>{"exit 0"}) << trace_text();
    EXPECT_NE(file_text(kIniPath).find("[vantrel]\n"), std::string::npos);
    EXPECT_NE(file_text(kIniPath).find("Unreadmessages=0\n"), std::string::npos);
    EXPECT_EQ(count_of(file_text(kLogPath), "System booted"), 0);
  }
}

// The user closing the window behind the box runs the stop sequence early; OK still ends the
// program with 0.
TEST_F(StartupTest, ClosingBehindTheFatalErrorBoxStillEndsWithZero) {
  ASSERT_TRUE(pc_->make_dir("C:\\VANTREL.LOG"));
  pc_->at(2000, [this] { pc_->user_close(); });
  pc_->at(4000, [this] { pc_->user_ok(); });
  run_until(20000);
  EXPECT_EQ(texts_of("box").size(), 1u) << trace_text();
  EXPECT_EQ(texts_of("exit"), std::vector<std::string>{"exit 0"}) << trace_text();
  EXPECT_EQ(file_text(kIniPath), "[vantrel]\nUnreadmessages=0\n");
}

// Verbose without the light work: the only light message is the one the stop sequence logs.
TEST_F(StartupTest, ClosingTheWindowRunsTheStopSequenceOnce) {
  settings({"Verbose=1", "MessageFunction=0", "Unreadmessages=1"});
  pc_->at(5000, [this] { pc_->user_close(); });
  run_until(20000);
  const std::string log = file_text(kLogPath);
  EXPECT_EQ(log, std::string(kBanner) + "LED is now RED\n");
  EXPECT_TRUE(pc_->rts());
  EXPECT_EQ(state().log_file.state, LogFile::State::Closed);
  EXPECT_EQ(file_text(kIniPath), "[vantrel]\nVerbose=1\nMessageFunction=0\nUnreadmessages=1\n");
  EXPECT_EQ(texts_of("exit"), std::vector<std::string>{"exit 0"});
}

// A log that the last flush could not reopen is tried again by each message after the stop, as
// a closed one is: the stop's own "LED is now RED" reaches the file once it is writable again.
TEST_F(StartupTest, ALogLostAtTheLastFlushIsWrittenAgainAfterTheStop) {
  // The start-up blink logs the light at every tick and flushes.
  settings({"Verbose=1", "MessageFunction=1"});
  std::string before;
  pc_->at(4500, [&] {
    before = file_text(kLogPath);
    pc_->set_attrib(kLogPath, "readonly");
  });
  pc_->at(5200, [this] {
    EXPECT_EQ(state().log_file.state, LogFile::State::Closed);
    pc_->set_attrib(kLogPath, "normal");
  });
  pc_->at(5500, [this] { pc_->user_close(); });
  run_until(20000);
  EXPECT_EQ(state().log_file.state, LogFile::State::Closed);
  EXPECT_NE(before.find("LED is now"), std::string::npos);
  // The message of 5 s was written by the flush whose reopen failed.
  EXPECT_EQ(file_text(kLogPath), before + "LED is now GREEN\nLED is now RED\n");
}

TEST_F(StartupTest, SecondStopClosesNothingTwice) {
  settings({"Verbose=1", "MessageFunction=0", "WindowsIO=1", "Comport=1"});
  pc_->at(5000, [] {
    EXPECT_EQ(stop_monitor(), 0);
    EXPECT_EQ(state().log_file.state, LogFile::State::Closed);
    EXPECT_FALSE(program().line.port_open);
    state().messages_waiting = 1;
  });
  // The timer goes on after a stop; the next close runs the sequence again on closed things.
  pc_->at(9500, [this] { pc_->user_close(); });
  run_until(20000);
  EXPECT_EQ(count_of(trace_text(), "CloseComm"), 1) << trace_text();
  EXPECT_EQ(times_of("tick"), (std::vector<sim::Millis>{3000, 4000, 5000, 6000, 7000, 8000, 9000}));
  EXPECT_EQ(count_of(file_text(kLogPath), "LED is now RED\n"), 2);
  EXPECT_NE(file_text(kIniPath).find("Unreadmessages=1\n"), std::string::npos);
  EXPECT_EQ(texts_of("exit"), std::vector<std::string>{"exit 0"});
}

// Messages shown as waiting when the monitor stops count as unread at the next start.
TEST_F(StartupTest, MessagesWaitingAtStopAreWrittenAsUnread) {
  settings({"Unreadmessages=0"});
  std::string error;
  ASSERT_TRUE(pc_->add_window({"status", "Receive Status"}, &error)) << error;
  pc_->at(5000, [this] { pc_->user_close(); });
  run_until(20000);
  EXPECT_EQ(file_text(kIniPath), "[vantrel]\nUnreadmessages=1\n");
}

TEST_F(StartupTest, WindowsEndingTheSessionStopsTheMonitor) {
  pc_->at(5000, [this] { pc_->user_endsession(); });
  run_until(20000);
  EXPECT_EQ(state().log_file.state, LogFile::State::Closed);
  EXPECT_TRUE(pc_->rts());
  EXPECT_EQ(file_text(kIniPath), "[vantrel]\nUnreadmessages=0\n");
}

struct ShutdownTimeCase {
  const char* minutes;
  bool shuts_down;  // within the first ten minutes on battery
};

// A shutdown time too long for the seconds field does not wrap into an early shutdown.
TEST_F(StartupTest, OverlongShutdownTimeNeverShutsDownEarly) {
  const ShutdownTimeCase cases[] = {{"1", true}, {"546", false}, {"547", false}, {"-3", false}};
  for (const ShutdownTimeCase& c : cases) {
    SCOPED_TRACE(c.minutes);
    TearDown();
    SetUp();
    settings({"UPSFunction=1", std::string("UPSShutdowntime=") + c.minutes});
    pc_->declare_program("batchrun.exe", 33);
    pc_->at(5000, [this] { pc_->set_mains(false); });
    run_until(10 * 60 * 1000);
    const std::string log = file_text(kLogPath);
    EXPECT_NE(log.find("Power failed on"), std::string::npos) << log;
    EXPECT_EQ(log.find("Preparing for system shutdown") != std::string::npos, c.shuts_down) << log;
  }
}

TEST_F(StartupTest, WorkingDirectoryFromTheSettingsHoldsTheLog) {
  ASSERT_TRUE(pc_->make_dir("C:\\VANTREL"));
  settings({"Directory=C:\\VANTREL\\"});
  pc_->at(2000, [this] { pc_->user_close(); });
  run_until(10000);
  EXPECT_EQ(file_text("C:\\VANTREL\\VANTREL.LOG"), kBanner);
  EXPECT_FALSE(file_exists(kLogPath));
}

}  // namespace
