// Leaving Windows and ending tasks on the Windows backend: ExitWindowsExec asks the injected
// system to end the session and raises DTR only when Windows says the session ends; a refusal
// is FALSE at once; TerminateApp never ends this process; ShellExecute keeps Windows' error codes.
#include <gtest/gtest.h>

#include <string>

#include "platform/win.h"
#include "tests/win32/win32_fake.h"

namespace {

using win32_test::OnFakeWindows;

const std::string kCom3 = "\\\\.\\COM3";

LRESULT plain(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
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
  EXPECT_FALSE(ExitWindowsExec("TORVI.EXE", "COM3 OFF"));
  EXPECT_TRUE(windows.fake.port(kCom3).dtr);
  MSG msg;
  EXPECT_FALSE(GetMessage(&msg, 0, 0, 0)) << "the quit is left for the program's own loop";
  DestroyWindow(hwnd);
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
