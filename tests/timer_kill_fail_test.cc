// A re-arm of the timer whose KillTimer fails: no SetTimer follows and nothing is reported; the
// timer keeps ticking at its old period while the scheduler counts the new period's credit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/core_pc.h"
#include "tests/support/full_trace_run.h"
#include "tests/support/light_run.h"

namespace {

using light_test::Outcome;

struct KillFailCase {
  const char* name;
  const char* failing;  ///< the killtimerfail statements
  int64_t end;
  std::vector<int64_t> kill_failures;  ///< when KillTimer failed
  std::vector<std::string> timers;     ///< the `timer` events, as "TIME PERIOD"
  int64_t tick_step;                   ///< the spacing of every tick from the first at 3 s
  std::vector<int64_t> scans;          ///< when the windows were walked (enum 0)
  std::vector<int64_t> power_checks;   ///< when the modem status was read
};

void PrintTo(const KillFailCase& c, std::ostream* os) {
  *os << c.name;
}

const KillFailCase kKillFailCases[] = {
    // The first re-arm (to 1000 ms) fails: the ticks stay 3 s apart, each credited 1100 ms, so
    // the start-up scans come every third tick and the first power check only at the tick that
    // ends the start-up blink; there the re-arm to 3000 ms works.
    {"FirstRearm",
     "killtimerfail 1\n",
     52000,
     {3000},
     {"0 3000", "36000 3000"},
     3000,
     {3000, 12000, 21000, 30000, 36000, 39000, 42000, 45000, 48000, 51000},
     {36000, 51000}},
    // The re-arm back to 3000 ms fails: the ticks stay 1 s apart, each credited 3000 ms, so the
    // scan runs at every tick and the power check at every fifth.
    {"RearmAfterTheBlink",
     "killtimerfail 2\n",
     30000,
     {14000},
     {"0 3000", "3000 1000"},
     1000,
     {3000,  6000,  9000,  12000, 14000, 15000, 16000, 17000, 18000, 19000, 20000,
      21000, 22000, 23000, 24000, 25000, 26000, 27000, 28000, 29000, 30000},
     {14000, 19000, 24000, 29000}},
    // Both fail: the timer never leaves 3000 ms, which the scheduler only comes back to at the
    // end of the blink.
    {"BothRearms",
     "killtimerfail 1\nkilltimerfail 2\n",
     52000,
     {3000, 36000},
     {"0 3000"},
     3000,
     {3000, 12000, 21000, 30000, 36000, 39000, 42000, 45000, 48000, 51000},
     {36000, 51000}},
};

class KillFailTest : public ::testing::TestWithParam<KillFailCase> {};

std::vector<std::string> timer_events(const Outcome& o) {
  std::vector<std::string> out;
  for (const light_test::Event& e : o.events_of("timer "))
    out.push_back(std::to_string(e.time) + " " + e.text.substr(6));
  return out;
}

TEST_P(KillFailTest, TimerKeepsItsOldPeriodAndTheCreditIsTheNewOne) {
  const KillFailCase& c = GetParam();
  Outcome o = full_trace::run(std::string("cwd C:\\\nini UPSFunction=1\n") + c.failing +
                              "start\nend " + std::to_string(c.end) + "ms\n");
  EXPECT_EQ(o.times_of("killtimer failed"), c.kill_failures) << o.trace_text();
  // No SetTimer after a failed KillTimer: only the re-arms that worked appear.
  EXPECT_EQ(timer_events(o), c.timers) << o.trace_text();
  std::vector<int64_t> ticks;
  for (int64_t t = 3000; t <= c.end; t += c.tick_step) ticks.push_back(t);
  EXPECT_EQ(o.times_of("tick"), ticks);
  EXPECT_EQ(o.times_of("enum 0"), c.scans);
  EXPECT_EQ(o.times_of("msr "), c.power_checks);
  // Nothing is reported.
  EXPECT_EQ(o.log_count("Couldn't"), 0) << o.log;
  EXPECT_EQ(o.log_count("*** System booted or Vantrel.exe restarted at "), 1) << o.log;
}

INSTANTIATE_TEST_SUITE_P(Timer, KillFailTest, ::testing::ValuesIn(kKillFailCases),
                         [](const auto& info) { return std::string(info.param.name); });

using KillFailStateTest = core_test::MonitorPC;

// The scheduler's own fields hold the new period and credit while the timer keeps the old one.
TEST_F(KillFailStateTest, PeriodAndCreditHoldTheNewValues) {
  settings({"UPSFunction=1"});
  pc_->fail_kill_timer(1);
  struct Seen {
    int16_t period, credit;
  };
  std::vector<Seen> seen;
  for (sim::Millis t : {3001, 6001, 33001})
    pc_->at(t, [&seen] { seen.push_back({state().cycle_period, state().cycle_credit}); });
  run_until(34000);
  ASSERT_EQ(seen.size(), 3u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.period, 1000);
    EXPECT_EQ(s.credit, 1100);
  }
  EXPECT_EQ(times_of("tick"), (std::vector<sim::Millis>{3000, 6000, 9000, 12000, 15000, 18000,
                                                        21000, 24000, 27000, 30000, 33000}));
}

}  // namespace
