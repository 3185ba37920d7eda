// The host's message loop sleeps until its next timer; a stop request and an ended child wake
// it at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host/host.h"
#include "platform/win.h"

namespace {

LRESULT plain_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProc(hwnd, msg, wp, lp);
}

TEST(HostSignals, AStopRequestWakesTheLoopThatWaitsForATimerLongAhead) {
  WNDCLASS wc;
  wc.lpfnWndProc = plain_proc;
  wc.lpszClassName = "SignalsTest";
  RegisterClass(&wc);
  HWND hwnd =
      CreateWindow("SignalsTest", "signals", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0, 0, nullptr);
  ASSERT_NE(hwnd, 0);
  host::watch_signals();
  ASSERT_NE(SetTimer(hwnd, 7, 60000, nullptr), 0u);
  // A child that ends first, with nothing for the loop to do, then one that asks us to stop.
  pid_t quiet = ::fork();
  if (quiet == 0)
    ::_exit(0);
  ASSERT_GT(quiet, 0);
  pid_t stopper = ::fork();
  if (stopper == 0) {
    ::usleep(200000);
    ::kill(::getppid(), SIGTERM);
    ::_exit(0);
  }
  ASSERT_GT(stopper, 0);
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_CLOSE)) << "not woken by the stop request";
  EXPECT_EQ(msg.hwnd, hwnd);
  KillTimer(hwnd, 7);
  int status = 0;
  EXPECT_EQ(::waitpid(quiet, &status, 0), quiet);
  EXPECT_EQ(::waitpid(stopper, &status, 0), stopper);
  DestroyWindow(hwnd);
}

}  // namespace
