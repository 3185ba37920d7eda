// The timer tick on the simulated PC: the two countdowns, the choice of the period and the
// re-arm of the timer.
#include <string>
#include <vector>

#include "tests/support/core_pc.h"

namespace {

using TickTest = core_test::MonitorPC;

/// What the scheduler holds right after one tick.
struct AfterTick {
  sim::Millis time;
  int16_t power_countdown;
  int16_t scan_countdown;
  int16_t cycle_period;
  int16_t cycle_credit;
  int16_t startup_blink;
};

/// Takes a snapshot of the scheduler 1 ms after each of `tick_times`.
void watch(sim::SimPC& pc, const std::vector<sim::Millis>& tick_times,
           std::vector<AfterTick>* seen) {
  for (sim::Millis t : tick_times) {
    pc.at(t + 1, [t, seen] {
      const MonitorState& s = state();
      seen->push_back({t, s.power_countdown, s.scan_countdown, s.cycle_period, s.cycle_credit,
                       s.startup_blink});
    });
  }
}

void expect_rows(const std::vector<AfterTick>& seen, const std::vector<AfterTick>& expected) {
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("tick at " + std::to_string(expected[i].time) + " ms");
    EXPECT_EQ(seen[i].power_countdown, expected[i].power_countdown);
    EXPECT_EQ(seen[i].scan_countdown, expected[i].scan_countdown);
    EXPECT_EQ(seen[i].cycle_period, expected[i].cycle_period);
    EXPECT_EQ(seen[i].cycle_credit, expected[i].cycle_credit);
    EXPECT_EQ(seen[i].startup_blink, expected[i].startup_blink);
  }
}

std::vector<sim::Millis> times(const std::vector<AfterTick>& rows) {
  std::vector<sim::Millis> out;
  for (const AfterTick& row : rows) out.push_back(row.time);
  return out;
}

// Both functions on and nothing to show: five start-up scans at 1000 ms, then 3000 ms with a scan
// at every tick and a power check at every fifth.
TEST_F(TickTest, NormalStartFollowsTheTickTable) {
  settings({"UPSFunction=1"});
  const std::vector<AfterTick> expected = {
      {3000, 12000, 3000, 1000, 1100, 4},  {4000, 10900, 1900, 1000, 1100, 4},
      {5000, 9800, 800, 1000, 1100, 4},    {6000, 8700, 2700, 1000, 1100, 3},
      {7000, 7600, 1600, 1000, 1100, 3},   {8000, 6500, 500, 1000, 1100, 3},
      {9000, 5400, 2400, 1000, 1100, 2},   {10000, 4300, 1300, 1000, 1100, 2},
      {11000, 3200, 200, 1000, 1100, 2},   {12000, 2100, 2100, 1000, 1100, 1},
      {13000, 1000, 1000, 1000, 1100, 1},  {14000, 14900, 2900, 3000, 3000, 0},
      {17000, 11900, 2900, 3000, 3000, 0}, {20000, 8900, 2900, 3000, 3000, 0},
      {23000, 5900, 2900, 3000, 3000, 0},  {26000, 2900, 2900, 3000, 3000, 0},
      {29000, 14900, 2900, 3000, 3000, 0},
  };
  std::vector<AfterTick> seen;
  watch(*pc_, times(expected), &seen);
  run_until(29500);
  expect_rows(seen, expected);
  EXPECT_EQ(times_of("tick"), times(expected));
  // The scans walk the windows; the power check reads the modem status.
  EXPECT_EQ(times_of("enum 0"), (std::vector<sim::Millis>{3000, 6000, 9000, 12000, 14000, 17000,
                                                          20000, 23000, 26000, 29000}));
  EXPECT_EQ(times_of("msr "), (std::vector<sim::Millis>{14000, 29000}));
  // Only a change of period touches the timer.
  EXPECT_EQ(texts_of("timer"),
            (std::vector<std::string>{"timer 3000", "timer 1000", "timer 3000"}));
  EXPECT_EQ(times_of("timer"), (std::vector<sim::Millis>{0, 3000, 14000}));
}

// Only the scan counts the start-up blink down, so without the light work it stays and so does
// the 1000 ms period.
TEST_F(TickTest, WithoutTheLightWorkThePeriodStaysAt1000) {
  settings({"MessageFunction=0", "UPSFunction=1"});
  const std::vector<AfterTick> expected = {
      {3000, 12000, 3000, 1000, 1100, 5}, {4000, 10900, 3000, 1000, 1100, 5},
      {13000, 1000, 3000, 1000, 1100, 5}, {14000, 14900, 3000, 1000, 1100, 5},
      {40000, 1300, 3000, 1000, 1100, 5},
  };
  std::vector<AfterTick> seen;
  watch(*pc_, times(expected), &seen);
  run_until(40500);
  expect_rows(seen, expected);
  EXPECT_EQ(times_of("timer"), (std::vector<sim::Millis>{0, 3000}));
  EXPECT_TRUE(times_of("enum").empty());
  EXPECT_TRUE(times_of("rts").empty()) << trace_text();
}

TEST_F(TickTest, WithoutThePowerWatchItsCountdownKeepsItsStartValue) {
  const std::vector<AfterTick> expected = {
      {3000, 15000, 3000, 1000, 1100, 4},
      {14000, 15000, 2900, 3000, 3000, 0},
      {29000, 15000, 2900, 3000, 3000, 0},
  };
  std::vector<AfterTick> seen;
  watch(*pc_, times(expected), &seen);
  run_until(29500);
  expect_rows(seen, expected);
  EXPECT_TRUE(times_of("msr").empty());
}

// A WM_TIMER that names another timer is a tick all the same.
TEST_F(TickTest, EveryTimerMessageIsATick) {
  settings({"UPSFunction=1"});
  pc_->at(1000, [] { PostMessage(FindWindow("MainWindow", "Vantrel"), WM_TIMER, 99, 0); });
  std::vector<AfterTick> seen;
  watch(*pc_, {1000}, &seen);
  run_until(1500);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].power_countdown, 12000);
  EXPECT_EQ(seen[0].scan_countdown, 3000);
  EXPECT_EQ(seen[0].startup_blink, 4);
  EXPECT_EQ(seen[0].cycle_period, 1000);
}

// The re-arm at the first tick fails once: the failure is logged and the timer is set again at
// once, so the monitoring goes on at the new period.
TEST_F(TickTest, FailedRearmIsLoggedAndTheTimerSetAgain) {
  pc_->fail_set_timer(2);
  pc_->at(8000, [this] { pc_->user_close(); });
  run_until(10000);
  const std::string log = file_text(kLogPath);
  EXPECT_NE(log.find("\nCouldn't allocate timer function when changing cycle time"),
            std::string::npos)
      << log;
  EXPECT_EQ(times_of("timer"), (std::vector<sim::Millis>{0, 3000})) << trace_text();
  EXPECT_EQ(times_of("tick"), (std::vector<sim::Millis>{3000, 4000, 5000, 6000, 7000}));
  EXPECT_EQ(state().cycle_period, 1000);
  EXPECT_EQ(state().cycle_credit, 1100);
}

// When the timer cannot be set at all, the message is all that is left to show for it.
TEST_F(TickTest, RearmThatKeepsFailingLeavesTheMessage) {
  pc_->fail_set_timer(2);
  pc_->fail_set_timer(3);
  run_until(20000);
  const std::string log = file_text(kLogPath);
  const std::string message = "Couldn't allocate timer function when changing cycle time";
  EXPECT_EQ(log.find(message), log.rfind(message)) << log;
  EXPECT_NE(log.find(message), std::string::npos) << log;
  EXPECT_EQ(times_of("tick"), std::vector<sim::Millis>{3000});
  EXPECT_EQ(state().cycle_period, 1000);
}

}  // namespace
