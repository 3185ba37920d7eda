// The window timer and the message loop on the simulated PC: when ticks come, how many can be
// pending, failing SetTimer calls, and actions before ticks.
#include <string>
#include <vector>

#include "tests/support/sim_test_pc.h"

namespace sim_test {
namespace {

// Tests set script_ before boot_and_run() and compare the recordings afterwards. tick_times()
// reduces the recorded WM_TIMER messages to their times, in recorded order, so one comparison
// covers both the number of ticks and their timing.
class SimTimerTest : public SimTest {
 protected:
  std::vector<sim::Millis> tick_times() const {
    std::vector<sim::Millis> times;
    for (const Message& m : messages_of(WM_TIMER)) times.push_back(m.time);
    return times;
  }
};

TEST_F(SimTimerTest, FirstTickComesOnePeriodAfterSetTimerAndPeriodsFollowRearming) {
  script_.start = [](HWND hwnd) { ASSERT_NE(SetTimer(hwnd, 50, 3000, nullptr), 0); };
  int ticks = 0;
  script_.on_message = [&ticks](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
    // The count moves only on WM_TIMER, because && stops at a false left side. Ticks come at 3000
    // and 6000; the second one re-arms with 1000, which gives 7000, 8000 and 9000.
    if (msg == WM_TIMER && ++ticks == 2) {
      // Re-armed inside a tick: the next tick is one new period after this one.
      EXPECT_NE(KillTimer(hwnd, 50), 0);
      EXPECT_NE(SetTimer(hwnd, 50, 1000, nullptr), 0);
    }
    return false;
  };
  // Stops between the tick at 9000 and the one that would be due at 10000.
  boot_and_run(9500);
  EXPECT_EQ(tick_times(), (std::vector<sim::Millis>{3000, 6000, 7000, 8000, 9000}));
  EXPECT_EQ(texts_with("timer "), (std::vector<std::string>{"timer 3000", "timer 1000"}));
  for (const Message& m : messages_of(WM_TIMER)) EXPECT_EQ(m.wp, 50);
}

TEST_F(SimTimerTest, KilledTimerStopsAndKillingTwiceFails) {
  script_.start = [](HWND hwnd) { SetTimer(hwnd, 50, 1000, nullptr); };
  script_.on_message = [](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == WM_TIMER) {
      EXPECT_NE(KillTimer(hwnd, 50), 0);
      // The call before has removed timer 50, so this one finds none and returns zero.
      EXPECT_EQ(KillTimer(hwnd, 50), 0);
    }
    return false;
  };
  // Long enough for ten periods, so a timer that survived the kill would show up as further ticks.
  boot_and_run(10000);
  EXPECT_EQ(tick_times(), std::vector<sim::Millis>{1000});
}

TEST_F(SimTimerTest, TickThatRunsLongGetsOnePendingTickAndNoneNested) {
  script_.start = [](HWND hwnd) { SetTimer(hwnd, 50, 1000, nullptr); };
  int depth = 0, deepest = 0, ticks = 0;
  script_.on_message = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg != WM_TIMER)
      return false;
    // A tick handled while the first one's box is up would get here before --depth and make
    // deepest 2.
    ++depth;
    deepest = std::max(deepest, depth);
    // The first tick shows a box that the user answers ten seconds later.
    if (++ticks == 1)
      MessageBox(0, "busy", "Tick", MB_OK);
    --depth;
    return true;
  };
  // The box goes up in the tick at 1000. The ticks due behind it, 2000 to 10000, shrink to one,
  // handled at 10500 when the box is answered; the next follow a full period apart, at 11500 and
  // 12500. A tick due exactly at the end of the run still comes.
  pc_->at(10500, [this] { EXPECT_TRUE(pc_->user_ok()); });
  boot_and_run(12500);
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(tick_times(), (std::vector<sim::Millis>{1000, 10500, 11500, 12500}));
}

TEST_F(SimTimerTest, TheNthSetTimerCallFails) {
  struct Case {
    // Call numbers start at 1, while the index into expected starts at 0.
    std::vector<int> failing;
    std::vector<bool> expected;  // of the first four calls
  };
  const Case cases[] = {
      {{1}, {false, true, true, true}},
      {{3}, {true, true, false, true}},
      {{2, 4}, {true, false, true, false}},
      {{}, {true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.failing));
    // The cases share one fixture, so the recordings of the case before have to go, or
    // texts_with() would return its timer lines too.
    trace_.events.clear();
    messages_.clear();
    make_pc(sim::Programs{&TestWinMain, nullptr, nullptr});
    for (int n : c.failing) pc_->fail_set_timer(n);
    std::vector<bool> results;
    // Set anew for each case, since the closure of the case before refers to a results vector that
    // no longer exists.
    script_.start = [&results](HWND hwnd) {
      for (UINT period : {100, 200, 300, 400})
        results.push_back(SetTimer(hwnd, 50, period, nullptr) != 0);
    };
    boot_and_run(50);
    EXPECT_EQ(results, c.expected);
    std::vector<std::string> traced;
    // Call i asks for the period 100 * (i + 1), and a failed call leaves no trace line: with calls
    // 2 and 4 failing, "timer 100" and "timer 300" are expected.
    for (size_t i = 0; i < c.expected.size(); ++i)
      if (c.expected[i])
        traced.push_back("timer " + std::to_string(100 * (i + 1)));
    EXPECT_EQ(texts_with("timer "), traced);
  }
}

TEST_F(SimTimerTest, ActionRunsBeforeATickDueAtTheSameTime) {
  script_.start = [](HWND hwnd) { SetTimer(hwnd, 50, 1000, nullptr); };
  std::vector<std::string> order;
  script_.on_message = [&order](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == WM_TIMER)
      order.push_back("tick " + std::to_string(sim::current().now()));
    return false;
  };
  // Both actions share their millisecond with the second tick. They run ahead of it, in the order
  // in which they were added.
  pc_->at(2000, [&order] { order.push_back("action 2000"); });
  pc_->at(2000, [&order] { order.push_back("second action 2000"); });
  boot_and_run(2500);
  EXPECT_EQ(order, (std::vector<std::string>{"tick 1000", "action 2000", "second action 2000",
                                             "tick 2000"}));
}

TEST_F(SimTimerTest, NoTimeGoesByInsideATick) {
  script_.start = [](HWND hwnd) { SetTimer(hwnd, 50, 1000, nullptr); };
  std::vector<sim::Millis> inside;
  script_.on_message = [&inside](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg != WM_TIMER)
      return false;
    inside.push_back(sim::current().now());
    char title[64];
    GetWindowText(hwnd, title, sizeof title);
    InvalidateRect(hwnd, nullptr, FALSE);
    // A message sent from here arrives in this same handler and leaves at the WM_TIMER test, so it
    // adds no reading.
    UpdateWindow(hwnd);
    inside.push_back(sim::current().now());
    return true;
  };
  boot_and_run(2000);
  EXPECT_EQ(inside, (std::vector<sim::Millis>{1000, 1000, 2000, 2000}));
}

TEST_F(SimTimerTest, RunEndsAtItsEndOrWhenNothingIsLeft) {
  // A program that waits with nothing to come runs until the day is over.
  EXPECT_EQ(boot_and_run(-1), 24LL * 60 * 60 * 1000);
  // With the program gone and nothing scheduled, the PC is idle at once.
  TearDown();
  SetUp();
  script_.start = [](HWND hwnd) { PostMessage(hwnd, WM_CLOSE, 0, 0); };
  // The program is gone at 0, so this empty action is the last thing scheduled and the run ends at
  // its time, 1500, instead of after a day.
  pc_->at(1500, [] {});
  EXPECT_EQ(boot_and_run(-1), 1500);
  EXPECT_EQ(times_of("exit 7"), std::vector<sim::Millis>{0});
}

}  // namespace
}  // namespace sim_test
