// What every backend promises about windows, messages and timers: results, failure values and
// the order of messages that the monitor relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/resources.h"
#include "platform/win.h"
#include "tests/contract/world.h"

namespace {

constexpr UINT kPump = 901;  ///< the timer that ends a round of the loop
// Differs from kPump, because the loops tell timers apart by this number.
constexpr UINT kTick = 50;
constexpr UINT kMine = 0x0400;  ///< the first message number free for a program's own use

// What the window procedure received, sent or dispatched, in order of arrival. It is shared by all
// tests in the file, so make_window empties it and a test that looks at a single step must empty
// it again.
std::vector<MSG> seen;

// Records the message before handling it, so anything sent from inside DefWindowProc lands after
// its cause. The time is 0 because a window procedure is not given one. The answer 42 lets a test
// see that SendMessage hands back the procedure's own result.
LRESULT record(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  seen.push_back(MSG{hwnd, msg, wp, lp, 0});
  if (msg == kMine)
    return 42;
  return DefWindowProc(hwnd, msg, wp, lp);
}

// The menu tables are built from the inside out, and each array pointer is followed by its number
// of entries, which must be kept in step. "&Help" opens a drop-down and has command 0; "&About" is
// command 101.
const res::MenuItem help_items[] = {{"&About", 101, nullptr, 0}};
const res::MenuItem bar_items[] = {{"&Help", 0, help_items, 1}};
const res::Menu menus[] = {{"CONTRACTMENU", bar_items, 1}};
const res::Table resources = {menus, 1, nullptr, 0, nullptr, 0};

HWND make_window(HMENU menu = 0) {
  WNDCLASS wc;
  wc.lpfnWndProc = record;
  wc.lpszClassName = "ContractWindow";
  RegisterClass(&wc);  // a second registration in one process changes nothing
  // Emptied just before CreateWindow, so the first entry is the first message of this window's
  // creation.
  seen.clear();
  return CreateWindow("ContractWindow", "Vantrel", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                      CW_USEDEFAULT, 0, 0, menu, 0, nullptr);
}

/// Dispatches every message until the round's own timer comes, `ms` later.
std::vector<MSG> pump(HWND hwnd, UINT ms) {
  // Holds the messages taken from the queue, not those sent straight to the window procedure; the
  // latter are found in `seen`. The round's own tick is neither kept nor dispatched.
  std::vector<MSG> taken;
  SetTimer(hwnd, kPump, ms, nullptr);
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) {
    if (msg.message == WM_TIMER && msg.wParam == kPump)
      break;
    taken.push_back(msg);
    DispatchMessage(&msg);
  }
  // The timer repeats, so if left running it could end a later round too early.
  KillTimer(hwnd, kPump);
  return taken;
}

std::vector<WPARAM> size_kinds() {
  std::vector<WPARAM> kinds;
  for (const MSG& m : seen)
    if (m.message == WM_SIZE)
      kinds.push_back(m.wParam);
  return kinds;
}

TEST(WindowContract, CreateSendsWmCreateFirstAndTheWindowStartsHidden) {
  contract::run_program([] {
    HWND hwnd = make_window();
    ASSERT_NE(hwnd, 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().message, WM_CREATE);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    // An unregistered class must fail with 0 rather than give some default window.
    EXPECT_EQ(CreateWindow("NoSuchClass", "x", 0, 0, 0, 10, 10, 0, 0, 0, nullptr), 0);
    DestroyWindow(hwnd);
    EXPECT_FALSE(IsWindow(hwnd));
    // WM_DESTROY has to reach the procedure before DestroyWindow returns, and nothing may follow
    // it.
    EXPECT_EQ(seen.back().message, WM_DESTROY);
  });
}

TEST(WindowContract, WindowTextIsCutToTheBufferLessOne) {
  contract::run_program([] {
    HWND hwnd = make_window();
    const std::string title(300, 'T');
    SetWindowText(hwnd, title.c_str());
    struct Case {
      int max_count;
      int copied;
    };
    // The count includes the terminator: 255 gives 254 characters, 301 just holds the title of
    // 300, and 1000 copies no more than there is.
    for (const Case& c :
         {Case{255, 254}, Case{301, 300}, Case{1000, 300}, Case{1, 0}, Case{0, 0}, Case{-5, 0}}) {
      SCOPED_TRACE(c.max_count);
      // One byte more than the largest count, so the byte just past the stated size can be checked
      // in every case.
      char buffer[1001];
      std::memset(buffer, 'x', sizeof buffer);
      EXPECT_EQ(GetWindowText(hwnd, buffer, c.max_count), c.copied);
      // For a count of 0 or less no terminator is expected, and a buffer full of x could not be
      // read as a string.
      if (c.max_count > 0) {
        EXPECT_EQ(std::string(buffer), title.substr(0, static_cast<size_t>(c.copied)));
      }
      // Counts of 0 and -5 are raised to index 1, which keeps the index inside the array.
      EXPECT_EQ(buffer[std::max(c.max_count, 1)], 'x') << "nothing past the buffer";
    }
    char gone[8] = "abc";
    // A handle that names no window still empties the buffer, so old text is not mistaken for a
    // title.
    EXPECT_EQ(GetWindowText(0x7FFE, gone, sizeof gone), 0);
    EXPECT_STREQ(gone, "");
    DestroyWindow(hwnd);
  });
}

TEST(WindowContract, ShowStatesSendTheirSizeKinds) {
  contract::run_program([] {
    HWND hwnd = make_window();
    struct Step {
      int cmd;
      bool visible, iconic, zoomed;
      std::vector<WPARAM> sizes;  ///< the WM_SIZE kinds the step sends
    } steps[] = {
        {SW_SHOWNORMAL, true, false, false, {SIZE_RESTORED}},  // the first show
        {SW_SHOWNORMAL, true, false, false, {}},               // no change, no message
        {SW_MINIMIZE, true, true, false, {SIZE_MINIMIZED}},
        {SW_HIDE, false, true, false, {}},
        {SW_SHOWNORMAL, true, false, false, {SIZE_RESTORED}},
        {SW_SHOWMAXIMIZED, true, false, true, {SIZE_MAXIMIZED}},
        {SW_SHOWMINIMIZED, true, true, false, {SIZE_MINIMIZED}},
        {SW_RESTORE, true, false, false, {SIZE_RESTORED}},
    };
    // The steps form a chain, each starting from the state the last one left, so their order
    // matters. Hiding the minimized window, for instance, keeps it iconic and sends no WM_SIZE.
    for (const Step& step : steps) {
      SCOPED_TRACE(step.cmd);
      seen.clear();
      ShowWindow(hwnd, step.cmd);
      EXPECT_EQ(IsWindowVisible(hwnd) != 0, step.visible);
      EXPECT_EQ(IsIconic(hwnd) != 0, step.iconic);
      EXPECT_EQ(IsZoomed(hwnd) != 0, step.zoomed);
      EXPECT_EQ(size_kinds(), step.sizes);
    }
    DestroyWindow(hwnd);
  });
}

TEST(WindowContract, PlacementNeedsTheRecordLengthOf22AndHidesAMinimizedWindow) {
  contract::run_program([] {
    HWND hwnd = make_window();
    ShowWindow(hwnd, SW_SHOWNORMAL);
    WINDOWPLACEMENT wp{};
    // Only 22, the size of the 16-bit record, is accepted: three 2-byte fields, two 4-byte points
    // and an 8-byte rectangle. The size of the struct in this build is refused, so callers must
    // write 22 and not sizeof.
    for (UINT length : {UINT{0}, UINT{21}, UINT{23}, static_cast<UINT>(sizeof wp)}) {
      wp.length = length;
      EXPECT_FALSE(GetWindowPlacement(hwnd, &wp)) << length;
      EXPECT_FALSE(SetWindowPlacement(hwnd, &wp)) << length;
    }
    wp.length = 22;
    ASSERT_TRUE(GetWindowPlacement(hwnd, &wp));
    EXPECT_EQ(wp.length, 22u);
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
    ShowWindow(hwnd, SW_MINIMIZE);
    ASSERT_TRUE(GetWindowPlacement(hwnd, &wp));
    // The flag makes ptMinPosition count. A point at the screen's full width and height lies just
    // past the lower right corner, so the icon would be out of sight even without SW_HIDE.
    wp.flags = WPF_SETMINPOSITION;
    wp.ptMinPosition = POINT{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    wp.showCmd = SW_HIDE;
    EXPECT_TRUE(SetWindowPlacement(hwnd, &wp));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    // The length is still 22 here, so it is the missing window that makes the call fail.
    EXPECT_FALSE(GetWindowPlacement(0, &wp));
    DestroyWindow(hwnd);
  });
}

TEST(WindowContract, MenusFromResourcesByPositionAndByCommand) {
  contract::run_program([] {
    // LoadMenu finds menus only in the installed table, so this comes first; the table is taken
    // out again at the end so that it does not carry over to other tests.
    res::install(&resources);
    HMENU bar = LoadMenu(0, "contractmenu");  // names without regard to case
    ASSERT_NE(bar, 0);
    EXPECT_EQ(LoadMenu(0, "NOSUCHMENU"), 0);
    HWND hwnd = make_window(bar);
    EXPECT_EQ(GetMenu(hwnd), bar);
    char text[32];
    EXPECT_EQ(GetMenuString(bar, 0, text, sizeof text, MF_BYPOSITION), 5);
    EXPECT_STREQ(text, "&Help");
    HMENU help = GetSubMenu(bar, 0);
    ASSERT_NE(help, 0);
    // Without MF_BYPOSITION the number is a command, here 101, and not a place in the menu.
    EXPECT_EQ(GetMenuString(help, 101, text, sizeof text, 0), 6);
    EXPECT_STREQ(text, "&About");
    EXPECT_EQ(GetMenuString(bar, 101, text, sizeof text, 0), 6) << "found in its drop-down";
    EXPECT_STREQ(text, "&About");
    // A position past the end gives 0 and also clears the text left by the call before.
    EXPECT_EQ(GetMenuString(bar, 7, text, sizeof text, MF_BYPOSITION), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(GetSubMenu(bar, 3), 0);
    DestroyWindow(hwnd);
    res::install(nullptr);
  });
}

TEST(WindowContract, EachLoadMenuMakesMenusOfItsOwnAndMenuTextsAreCutToTheBuffer) {
  contract::run_program([] {
    res::install(&resources);
    HMENU first = LoadMenu(0, "CONTRACTMENU");
    HMENU second = LoadMenu(0, "CONTRACTMENU");
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    // Both the bars and their drop-downs must be separate, or a change to one window's menu would
    // show in another's.
    EXPECT_NE(first, second);
    HMENU first_help = GetSubMenu(first, 0);
    HMENU second_help = GetSubMenu(second, 0);
    EXPECT_NE(first_help, 0);
    EXPECT_NE(first_help, second_help);
    EXPECT_NE(first_help, first);
    // Room for three characters and the terminator, so "&About" is cut to "&Ab" and the result is
    // 3, the length after the cut.
    char text[4] = "xyz";
    EXPECT_EQ(GetMenuString(second_help, 101, text, sizeof text, 0), 3);
    EXPECT_STREQ(text, "&Ab");
    EXPECT_EQ(GetMenuString(second_help, 101, text, 0, 0), 0);
    EXPECT_EQ(GetMenuString(second_help, 999, text, sizeof text, 0), 0);
    EXPECT_STREQ(text, "");
    res::install(nullptr);
  });
}

TEST(MessageContract, PostedMessagesComeInOrderAndSendIsAtOnce) {
  contract::run_program([] {
    HWND hwnd = make_window();
    EXPECT_TRUE(PostMessage(hwnd, kMine + 1, 1, 0));
    EXPECT_TRUE(PostMessage(hwnd, kMine + 2, 2, 0));
    // SendMessage calls the procedure directly and returns its 42 while the two posted messages
    // still wait in the queue.
    EXPECT_EQ(SendMessage(hwnd, kMine, 0, 0), 42);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().message, kMine) << "sent before the posted ones are taken";
    std::vector<UINT> order;
    // Only numbers above kMine are compared, which leaves out any system messages that the loop
    // also delivers.
    for (const MSG& m : pump(hwnd, 20))
      if (m.message > kMine)
        order.push_back(m.message);
    EXPECT_EQ(order, (std::vector<UINT>{kMine + 1, kMine + 2}));
    DestroyWindow(hwnd);
    EXPECT_FALSE(PostMessage(hwnd, kMine, 0, 0)) << "no window, no message";
  });
}

TEST(MessageContract, QuitEndsTheLoopWithItsStatus) {
  contract::run_program([] {
    PostQuitMessage(5);
    MSG msg;
    // GetMessage returns 0 for WM_QUIT but still fills in the message, with the status in wParam.
    // No window is needed for this.
    EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 5u);
  });
}

TEST(TimerContract, TicksComeForTheirTimerUntilItIsKilled) {
  contract::run_program([] {
    HWND hwnd = make_window();
    EXPECT_NE(SetTimer(hwnd, kTick, 30, nullptr), 0u);
    int ticks = 0;
    for (const MSG& m : pump(hwnd, 200))
      if (m.message == WM_TIMER && m.wParam == kTick && m.hwnd == hwnd)
        ++ticks;
    // About six periods of 30 ms fit into 200 ms; asking for two leaves room for a coarse clock.
    EXPECT_GE(ticks, 2);
    EXPECT_TRUE(KillTimer(hwnd, kTick));
    EXPECT_FALSE(KillTimer(hwnd, kTick)) << "killed already";
    for (const MSG& m : pump(hwnd, 100))
      EXPECT_FALSE(m.message == WM_TIMER && m.wParam == kTick) << "a tick after KillTimer";
    DestroyWindow(hwnd);
    EXPECT_EQ(SetTimer(hwnd, kTick, 30, nullptr), 0u) << "no timer for a window that is gone";
  });
}

/// The time of the next WM_TIMER of `id`, other messages dispatched; 0 when the loop ended.
DWORD next_tick_time(UINT id) {
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) {
    if (msg.message == WM_TIMER && msg.wParam == id)
      return msg.time;
    DispatchMessage(&msg);
  }
  return 0;
}

/// The time the loop hands out now, read from a message posted and taken at once.
DWORD loop_time(HWND hwnd) {
  // The time comes from a message so that it is on the same clock as the ticks' own times and can
  // be subtracted from them. No other test message uses this number, so the loop cannot stop at
  // the wrong one.
  PostMessage(hwnd, kMine + 9, 0, 0);
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0) && msg.message != kMine + 9) DispatchMessage(&msg);
  return msg.time;
}

TEST(TimerContract, TheFirstTickComesOnePeriodAfterSetTimerAndSetTimerAgainRestartsIt) {
  contract::run_program([] {
    HWND hwnd = make_window();
    // Taken before SetTimer, so the measured wait cannot come out shorter than the period; the
    // bound of 299 allows for one millisecond of rounding.
    DWORD start = loop_time(hwnd);
    ASSERT_NE(SetTimer(hwnd, kTick, 300, nullptr), 0u);
    EXPECT_GE(next_tick_time(kTick) - start, 299u);
    // A long period is set first so that the restart can be seen: if the 5000 ms timer stayed in
    // force, the wait would exceed the 4000 ms limit below.
    ASSERT_NE(SetTimer(hwnd, kTick, 5000, nullptr), 0u);
    start = loop_time(hwnd);
    ASSERT_NE(SetTimer(hwnd, kTick, 100, nullptr), 0u) << "the same timer with a new period";
    DWORD waited = next_tick_time(kTick) - start;
    EXPECT_GE(waited, 99u);
    EXPECT_LT(waited, 4000u);
    KillTimer(hwnd, kTick);
    EXPECT_FALSE(KillTimer(hwnd, kTick + 1)) << "a timer never set";
    EXPECT_EQ(SetTimer(0x7FFE, kTick, 100, nullptr), 0u) << "no window there";
    DestroyWindow(hwnd);
  });
}

TEST(TimerContract, ALongTickLeavesOneTickWaitingNotOneForEachPeriodMissed) {
  contract::run_program([] {
    HWND hwnd = make_window();
    SetTimer(hwnd, kTick, 50, nullptr);
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0) && msg.message != WM_TIMER) DispatchMessage(&msg);
    // No messages are taken during this second, so a backend that queued every missed tick would
    // now hold about twenty.
    dos::sleep(1);  // twenty periods go by inside this tick
    std::vector<DWORD> times;
    while (times.size() < 3 && GetMessage(&msg, 0, 0, 0))
      if (msg.message == WM_TIMER && msg.wParam == kTick)
        times.push_back(msg.time);
    // The loop also ends when GetMessage returns 0, so the count is checked before the entries are
    // used.
    ASSERT_EQ(times.size(), 3u);
    // The tick that waited comes at once; the one after it a whole period later.
    EXPECT_GE(times[2] - times[1], 25u);
    KillTimer(hwnd, kTick);
    DestroyWindow(hwnd);
  });
}

}  // namespace
