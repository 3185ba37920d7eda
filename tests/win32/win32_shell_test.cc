// Leaving Windows and ending tasks on the Windows backend: ExitWindowsExec asks the injected
// system to end the session and raises DTR only when Windows says the session ends, holding it
// there; a refusal, or an end that does not come in time, is FALSE with the volumes flushed and
// the refusal reported; TerminateApp never ends this process; ShellExecute keeps Windows' error
// codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win.h"
#include "tests/win32/win32_fake.h"

namespace {

using win32_test::OnFakeWindows;

const std::string kCom3 = "\\\\.\\COM3";

int ticks = 0;

LRESULT plain(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER)
    ++ticks;
  return DefWindowProc(hwnd, msg, wp, lp);
}

HWND make_window() {
  WNDCLASS wc;
  wc.lpfnWndProc = plain;
  wc.lpszClassName = "ShellTestWindow";
  RegisterClass(&wc);
  return CreateWindow("ShellTestWindow", "Vantrel", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, 0,
                      nullptr);
}

TEST(Win32Exit, ARefusedEndOfTheSessionIsFalseAtOnceAndLeavesDtrAlone) {
  OnFakeWindows windows;
  windows.fake.add_port(kCom3);
  windows.fake.shut_down_agrees = false;
  EXPECT_FALSE(ExitWindowsExec("C:\\VANTREL\\TORVI.EXE", "COM3 OFF"));
  auto asked = windows.fake.calls_of("shut-down");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0],
            "shut-down 10 Vantrel: power failure. Windows ends and the PC is switched off "
            "(C:\\VANTREL\\TORVI.EXE COM3 OFF)");
  EXPECT_TRUE(windows.fake.calls_of("open").empty()) << "no line touched";
}

TEST(Win32Exit, DtrGoesUpWhenWindowsSaysTheSessionEndsAndNotBefore) {
  OnFakeWindows windows;
  windows.fake.add_port(kCom3);
  windows.fake.shut_down_agrees = true;
  HWND hwnd = make_window();
  ASSERT_NE(hwnd, 0);
  // What Windows sends when an application keeps the session: the session goes on.
  PostMessage(hwnd, WM_ENDSESSION, FALSE, 0);
  EXPECT_FALSE(ExitWindowsExec("TORVI.EXE", "COM3 OFF"));
  EXPECT_TRUE(windows.fake.calls_of("escape").empty()) << "DTR stays down";
  // The session ends: DTR up at once; the loop goes on until the process is ended (here: the
  // quit that the test posts).
  PostMessage(hwnd, WM_ENDSESSION, TRUE, 0);
  PostQuitMessage(0);
  windows.fake.calls.clear();
  EXPECT_FALSE(ExitWindowsExec("TORVI.EXE", "COM3 OFF"));
  EXPECT_TRUE(windows.fake.port(kCom3).dtr);
  // Held as long as the DOS power program holds it, with the port open: Windows' driver drops
  // the lines when the port closes, and the process ends with the session once it returns.
  const auto& calls = windows.fake.calls;
  auto raised = std::find(calls.begin(), calls.end(), "escape 5");
  ASSERT_NE(raised, calls.end());
  auto held = std::find(raised, calls.end(), "sleep 4000");
  EXPECT_NE(held, calls.end());
  EXPECT_EQ(std::find(raised, held, "close " + kCom3), held) << "the port stays open";
  EXPECT_TRUE(windows.fake.calls_of("flush").empty()) << "Windows ends: it flushes itself";
  MSG msg;
  EXPECT_FALSE(GetMessage(&msg, 0, 0, 0)) << "the quit is left for the program's own loop";
  DestroyWindow(hwnd);
}

// Each way the end does not come: the file systems are flushed, the refusal goes to the
// standard error and the event log, and the monitor then raises DTR itself.
TEST(Win32Exit, AnEndThatDoesNotComeIsBoundedFlushedAndReported) {
  struct Case {
    bool agrees;
    bool kept;                 // an application keeps the session (WM_ENDSESSION FALSE)
    unsigned long clock_step;  // the clock's move at each reading while nothing comes
    const char* not_flushed;
    const char* report;
  };
  const Case cases[] = {
      {false, false, 0, "",
       "Windows did not end the session (the request was refused, error 0): the supply is "
       "switched off with Windows running"},
      {true, true, 0, "C:",
       "Windows did not end the session (an application kept it from ending): the supply is "
       "switched off with Windows running; not flushed: C:"},
      // Three looks, across the clock's wrap, before the thirty seconds are up.
      {true, false, 10000, "",
       "Windows did not end the session (nothing came within 30 seconds): the supply is "
       "switched off with Windows running"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    OnFakeWindows windows;
    windows.fake.add_port(kCom3);
    windows.fake.shut_down_agrees = c.agrees;
    windows.fake.clock_step_ms = c.clock_step;
    windows.fake.not_flushed = c.not_flushed;
    HWND hwnd = make_window();
    if (c.kept)
      PostMessage(hwnd, WM_ENDSESSION, FALSE, 0);
    // The program's tick would run the last stage again from inside the wait.
    SetTimer(hwnd, 7, 20, nullptr);
    ticks = 0;
    EXPECT_FALSE(ExitWindowsExec("TORVI.EXE", "COM3 OFF"));
    EXPECT_EQ(ticks, 0) << "no tick of the program while Windows is asked to end";
    KillTimer(hwnd, 7);
    EXPECT_EQ(windows.fake.calls_of("flush").size(), 1u);
    EXPECT_EQ(windows.fake.err, std::string(c.report) + "\n");
    EXPECT_EQ(windows.fake.events, std::vector<std::string>{std::string("error ") + c.report});
    EXPECT_TRUE(windows.fake.calls_of("escape").empty()) << "DTR is the monitor's to raise";
    if (c.clock_step != 0) {
      EXPECT_GE(windows.fake.clock_ms - 0xFFFFF000UL, 30000UL) << "waited the whole time";
    }
    DestroyWindow(hwnd);
  }
}

TEST(Win32Tasks, TerminateAppSparesThisProcessAndANumberOfNoTask) {
  HWND hwnd = make_window();
  HTASK own = GetWindowTask(hwnd);
  EXPECT_NE(own, 0);
  TerminateApp(own, NO_UAE_BOX);  // this test would end here if it were not spared
  TerminateApp(0x1234, NO_UAE_BOX);
  EXPECT_TRUE(IsWindow(hwnd));
  DestroyWindow(hwnd);
  EXPECT_EQ(GetWindowTask(hwnd), 0);
}

TEST(Win32Shell, AMissingProgramGivesWindowsErrorCodeBelow32) {
  HINSTANCE missing = ShellExecute(0, "open", "no-such-program-here.exe", "", "C:\\", SW_HIDE);
  EXPECT_LT(missing, 32);
  EXPECT_GT(missing, 0);
}

}  // namespace
