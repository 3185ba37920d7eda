// The host's windows without a display: the text a client area shows, scrolling, enumeration
// and the boxes. What every backend promises of windows is in tests/contract/.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/host_hook.h"
#include "platform/resources.h"
#include "platform/win.h"
#include "tests/support/top_windows.h"

namespace {

std::vector<MSG> seen;
LRESULT recording_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  seen.push_back(MSG{hwnd, msg, wp, lp, 0});
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    TextOut(dc, 0, 0, "painted", 7);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

const res::MenuItem help_items[] = {{"&About", 101, nullptr, 0}};
const res::MenuItem bar_items[] = {{"&Help", 0, help_items, 1}};
const res::Menu menus[] = {{"TESTMENU", bar_items, 1}};
const res::Table table = {menus, 1, nullptr, 0, nullptr, 0};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    res::install(&table);
    WNDCLASS wc;
    wc.lpfnWndProc = recording_proc;
    wc.lpszClassName = "WindowTest";
    RegisterClass(&wc);
    seen.clear();
    hwnd = CreateWindow("WindowTest", "Vantrel", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL,
                        CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, 0, LoadMenu(0, "testmenu"), 0, nullptr);
    ASSERT_NE(hwnd, 0);
  }
  void TearDown() override {
    DestroyWindow(hwnd);
    res::install(nullptr);
  }

  /// Dispatches what is queued, and the paints that follow, until the loop would wait.
  void settle() {
    UINT marker = SetTimer(0, 0, 1, nullptr);
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
      if (msg.message == WM_TIMER && msg.hwnd == 0 && msg.wParam == marker)
        break;
      DispatchMessage(&msg);
    }
    KillTimer(0, marker);
  }

  HWND hwnd = 0;
};

TEST_F(WindowTest, PaintsComeForAVisibleInvalidWindowAndScrollingMovesTheText) {
  ShowWindow(hwnd, SW_SHOWNORMAL);
  settle();
  EXPECT_EQ(host::client_text(hwnd), "painted\n");
  HDC dc = GetDC(hwnd);
  TextOut(dc, 0, 15, "second", 6);
  ReleaseDC(hwnd, dc);
  EXPECT_EQ(host::client_text(hwnd), "painted\nsecond\n");
  ScrollWindow(hwnd, 0, -15, nullptr, nullptr);
  EXPECT_EQ(host::client_text(hwnd), "second\n");
  // The scroll left the window invalid: the next round of the loop paints it.
  settle();
  EXPECT_EQ(host::client_text(hwnd), "painted\n");
}

TEST_F(WindowTest, TextScrolledOutOfTheAreaIsGoneWhenScrolledBack) {
  ShowWindow(hwnd, SW_SHOWNORMAL);
  settle();
  HDC dc = GetDC(hwnd);
  TextOut(dc, 0, 15, "second", 6);
  ReleaseDC(hwnd, dc);
  ScrollWindow(hwnd, 0, -15, nullptr, nullptr);
  ScrollWindow(hwnd, 0, 15, nullptr, nullptr);
  // The first row left the area; what comes back in its place is for the paint to draw.
  EXPECT_EQ(host::client_text(hwnd), "second\n");
  ScrollWindow(hwnd, 16, 0, nullptr, nullptr);  // two cells to the right
  EXPECT_EQ(host::client_text(hwnd), "  second\n");
  settle();  // a paint without erasing draws over what is there
  EXPECT_EQ(host::client_text(hwnd), "painted\n  second\n");
}

TEST_F(WindowTest, AHiddenWindowScrollsNothingAndIsPaintedWholeWhenShownAgain) {
  ShowWindow(hwnd, SW_SHOWNORMAL);
  settle();
  ShowWindow(hwnd, SW_HIDE);
  seen.clear();
  HDC dc = GetDC(hwnd);
  TextOut(dc, 0, 15, "second", 6);
  ReleaseDC(hwnd, dc);
  for (int i = 0; i < 1000; ++i) ScrollWindow(hwnd, 0, -15, nullptr, nullptr);
  UpdateWindow(hwnd);
  settle();
  EXPECT_TRUE(
      std::none_of(seen.begin(), seen.end(), [](const MSG& m) { return m.message == WM_PAINT; }));
  ShowWindow(hwnd, SW_SHOW);
  settle();
  EXPECT_EQ(host::client_text(hwnd), "painted\n");
}

TEST_F(WindowTest, ViewportOriginShiftsTextOut) {
  ShowWindow(hwnd, SW_SHOWNORMAL);
  settle();
  HDC dc = GetDC(hwnd);
  SetViewportOrg(dc, 0, -15);
  TextOut(dc, 16, 15, "ab", 2);  // content row 1 is client row 0
  ReleaseDC(hwnd, dc);
  EXPECT_EQ(host::client_text(hwnd), "paabted\n");  // only the two cells are filled
  EXPECT_EQ(TextOut(dc, 0, 0, "x", 1), FALSE);      // a released context draws nothing
}

TEST_F(WindowTest, ScrollBarsKeepTheirPositionsInRange) {
  SetScrollRange(hwnd, SB_VERT, 0, 500, FALSE);
  EXPECT_EQ(SetScrollPos(hwnd, SB_VERT, 20, TRUE), 0);
  EXPECT_EQ(SetScrollPos(hwnd, SB_VERT, 900, TRUE), 20);
  EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 500);
  SetScrollRange(hwnd, SB_VERT, 0, 100, FALSE);
  EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 100);
  EXPECT_EQ(GetScrollPos(hwnd, 7), 0);
}

TEST_F(WindowTest, TextExtentIsTheFixedCellTimesTheCount) {
  HDC dc = GetDC(hwnd);
  DWORD one = GetTextExtent(dc, "A", 1);
  DWORD ten = GetTextExtent(dc, "AAAAAAAAAA", 10);
  ReleaseDC(hwnd, dc);
  EXPECT_GT(LOWORD(one), 0);
  EXPECT_GT(HIWORD(one), 0);
  EXPECT_EQ(LOWORD(ten), 10 * LOWORD(one));
  EXPECT_EQ(HIWORD(ten), HIWORD(one));
}

TEST_F(WindowTest, OnlyThisProgramsWindowsAreOnTheDesktop) {
  std::vector<HWND> listed = support::top_windows();
  EXPECT_EQ(std::count(listed.begin(), listed.end(), hwnd), 1);
  EXPECT_EQ(FindWindow(nullptr, "Vantrel"), hwnd);
  EXPECT_EQ(FindWindow("windowtest", "Vantrel"), hwnd);
  EXPECT_EQ(FindWindow(nullptr, "MS-DOS Prompt"), 0);
  EXPECT_NE(GetWindowTask(hwnd), 0);
  EXPECT_EQ(GetWindowTask(0x7FFE), 0);
  TerminateApp(0x1234, NO_UAE_BOX);  // no other program's task: nothing happens
  EXPECT_TRUE(IsWindow(hwnd));
}

TEST_F(WindowTest, WithoutADisplayTheBoxGoesToStandardErrorAndAnswersOk) {
  testing::internal::CaptureStderr();
  int r = MessageBox(0, "Couldn't open COMM port", "Fatal Error", MB_OK | MB_TASKMODAL);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(err, "Fatal Error: Couldn't open COMM port\n");
  EXPECT_EQ(DialogBoxParam(0, "ABOUT", hwnd, nullptr, 0), -1);
}

TEST_F(WindowTest, CloseDestroysByDefaultAndDestroyedHandlesAreGone) {
  PostMessage(hwnd, WM_CLOSE, 0, 0);
  settle();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(PostMessage(hwnd, WM_CLOSE, 0, 0));
  bool destroyed = false;
  for (const auto& m : seen) destroyed |= m.message == WM_DESTROY;
  EXPECT_TRUE(destroyed);
}

}  // namespace
