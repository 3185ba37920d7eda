// The window timer on the real clock: the first tick one period after SetTimer, at most one
// tick pending however late the loop looks, and none after KillTimer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/win.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

LRESULT plain_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProc(hwnd, msg, wp, lp);
}

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASS wc;
    wc.lpfnWndProc = plain_proc;
    wc.lpszClassName = "TimerTest";
    RegisterClass(&wc);
    hwnd =
        CreateWindow("TimerTest", "timer", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0, 0, nullptr);
    ASSERT_NE(hwnd, 0);
  }
  void TearDown() override { DestroyWindow(hwnd); }

  /// Whether a WM_TIMER for the window is ready now, taking it; other messages are dropped.
  bool tick_ready() {
    // A zero-period timer of our own marks "now": whatever is ready comes before it.
    UINT marker = SetTimer(0, 0, 1, nullptr);
    std::this_thread::sleep_for(milliseconds(2));
    MSG msg;
    bool tick = false;
    while (GetMessage(&msg, 0, 0, 0)) {
      if (msg.message != WM_TIMER)
        continue;
      if (msg.hwnd == 0 && msg.wParam == marker)
        break;
      if (msg.hwnd == hwnd)
        tick = true;
    }
    KillTimer(0, marker);
    return tick;
  }

  /// Waits for the next WM_TIMER of any timer, dropping other messages; false when the loop
  /// ended (WM_QUIT) first.
  static bool next_tick(MSG* msg) {
    do {
      if (!GetMessage(msg, 0, 0, 0))
        return false;
    } while (msg->message != WM_TIMER);
    return true;
  }

  HWND hwnd = 0;
};

TEST_F(TimerTest, TheFirstTickComesOnePeriodAfterSetTimer) {
  auto start = Clock::now();
  ASSERT_NE(SetTimer(hwnd, 50, 300, nullptr), 0);
  MSG msg;
  ASSERT_TRUE(next_tick(&msg));
  auto waited = Clock::now() - start;
  EXPECT_EQ(msg.hwnd, hwnd);
  EXPECT_EQ(msg.wParam, 50);
  EXPECT_GE(waited, milliseconds(300));
  EXPECT_LT(waited, milliseconds(3000));
  KillTimer(hwnd, 50);
}

TEST_F(TimerTest, ALateLoopFindsOneTickNotOneForEachPeriodMissed) {
  ASSERT_NE(SetTimer(hwnd, 50, 300, nullptr), 0);
  std::this_thread::sleep_for(milliseconds(2100));  // seven periods go by unseen
  EXPECT_TRUE(tick_ready());
  // The next one counts from that tick: right after it, none is ready.
  EXPECT_FALSE(tick_ready());
  KillTimer(hwnd, 50);
}

TEST_F(TimerTest, KillTimerStopsTheTicksAndReportsAnUnknownTimer) {
  ASSERT_NE(SetTimer(hwnd, 50, 20, nullptr), 0);
  std::this_thread::sleep_for(milliseconds(60));
  EXPECT_TRUE(KillTimer(hwnd, 50));
  std::this_thread::sleep_for(milliseconds(60));
  EXPECT_FALSE(tick_ready());
  EXPECT_FALSE(KillTimer(hwnd, 50));
  EXPECT_FALSE(KillTimer(hwnd, 51));
}

TEST_F(TimerTest, SetTimerAgainRestartsWithTheNewPeriod) {
  ASSERT_NE(SetTimer(hwnd, 50, 5000, nullptr), 0);
  auto start = Clock::now();
  ASSERT_NE(SetTimer(hwnd, 50, 100, nullptr), 0);
  MSG msg;
  ASSERT_TRUE(next_tick(&msg));
  EXPECT_LT(Clock::now() - start, milliseconds(3000));
  KillTimer(hwnd, 50);
}

TEST_F(TimerTest, NoTimerForAWindowThatIsNotThere) {
  EXPECT_EQ(SetTimer(0x7FFE, 50, 100, nullptr), 0);
}

}  // namespace
