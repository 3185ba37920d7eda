// The windowing core over drivers of the test's own, as a new backend would give them: the clock
// and the wait, the screen, the trace, the other programs and the running program each reach
// the core only through their driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/resources.h"
#include "platform/win.h"
#include "platform/windowing/core.h"
#include "platform/windowing/text_screen.h"

namespace {

using windowing::Millis;

/// The run has no more events and no timer: the wait ends the test's loop.
struct NothingLeft {};

// Time stands still unless `wait` or `set_now` moves it, so a test gets exact times without
// sleeping. The core runs due events one at a time through `run_due_event` and calls `wait` when
// it has nothing to do.
class FakeClock : public windowing::EventDriver {
 public:
  Millis now() const override { return now_; }
  bool run_due_event() override {
    // The key is (due time, sequence number), so the first entry is the earliest. An event due
    // exactly now counts as due.
    if (events_.empty() || events_.begin()->first.first > now_)
      return false;
    auto first = events_.begin();
    // The event is moved out and erased before it runs. It may add events or enter a loop that
    // calls this method again, and an entry still in the map would then be run a second time.
    std::function<void()> event = std::move(first->second);
    events_.erase(first);
    event();
    return true;
  }
  void wait(bool has_timer, Millis timer_due) override {
    bool has_event = !events_.empty();
    if (!has_event && !has_timer)
      throw NothingLeft{};
    // Picks the earlier of the next event and the timer. With an event at 1350 and a timer due at
    // 1100 the clock goes to 1100, and the event waits for a later call.
    Millis next = has_event ? events_.begin()->first.first : timer_due;
    if (has_timer && timer_due < next)
      next = timer_due;
    // A due time already past must not turn the clock back: at 1000 with a timer due at 100 it
    // stays at 1000.
    now_ = std::max(now_, next);
  }
  void at(Millis time, std::function<void()> event) {
    // The sequence number keeps events of the same time in the order they were added. With the
    // time alone as key, `emplace` would drop the second one.
    events_.emplace(std::make_pair(time, seq_++), std::move(event));
  }
  void set_now(Millis time) { now_ = time; }

 private:
  Millis now_ = 0;
  int seq_ = 0;
  std::map<std::pair<Millis, int>, std::function<void()>> events_;
};

class FakeTrace : public windowing::TraceDriver {
 public:
  // Has to be true for the tests that compare `texts`.
  bool tracing() const override { return true; }
  void emit(const std::string& text, bool) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

/// The other programs; with `outside` set, a real desktop's window 0x8001 with a menu bar,
/// which the core's table never holds.
class FakeDesktop : public windowing::DesktopDriver {
 public:
  void close(HWND hwnd) override { calls.push_back("close " + std::to_string(hwnd)); }
  void post_close(HWND hwnd) override { calls.push_back("post_close " + std::to_string(hwnd)); }
  void terminate(HTASK task) override { calls.push_back("terminate " + std::to_string(task)); }
  std::vector<HWND> top_windows() override { return outside ? std::vector<HWND>{0x8001} : none; }
  // The other answers about a window go through this check, so with `outside` false the desktop
  // knows no window at all.
  bool is_window(HWND hwnd) override { return outside && hwnd == 0x8001; }
  std::string text(HWND hwnd) override { return is_window(hwnd) ? "Receive Manager" : ""; }
  HWND related(HWND hwnd, UINT cmd) override {
    return is_window(hwnd) && cmd == GW_OWNER ? 0x8003 : 0;
  }
  HTASK task(HWND hwnd) override { return is_window(hwnd) ? 0x8101 : 0; }
  HMENU menu(HWND hwnd) override { return is_window(hwnd) ? 0x8005 : 0; }
  HMENU sub_menu(HMENU menu, int position) override {
    return outside && menu == 0x8005 && position == 0 ? 0x8007 : 0;
  }
  // The end of the chain window 0x8001, menu 0x8005, popup 0x8007. The item is found by position
  // and not by command id, so a caller that leaves out MF_BYPOSITION gets an empty string.
  std::string menu_string(HMENU menu, UINT item, UINT flags) override {
    return outside && menu == 0x8007 && item == 0 && (flags & MF_BYPOSITION) ? "Receive" : "";
  }
  bool request_close(HWND hwnd) override {
    // Recorded before the answer, so that a refused request shows in `calls` too.
    calls.push_back("request_close " + std::to_string(hwnd));
    return is_window(hwnd);
  }
  std::vector<std::string> calls;
  bool outside = false;
  // Stays empty; `top_windows` returns a copy of it when there is no outside window.
  std::vector<HWND> none;
};

/// A toolkit's screen: its own rectangles, boxes it shows (or none, headless), dialogs it may
/// refuse, and what it hears of the windows.
class ToolkitScreen : public windowing::TextScreen {
 public:
  // Lets text drawn into a window that is not shown reach the rows, as a toolkit with a buffer of
  // its own would.
  bool keeps_hidden_drawing() const override { return true; }
  void window_created(const windowing::Window& w) override { heard("created " + w.text); }
  void window_destroyed(HWND hwnd) override {
    // Reports just the window a test has put in `shown`; a test that expects "destroyed" in the
    // log must set it after creating the window.
    if (hwnd == shown)
      heard("destroyed");
  }
  void window_state_changed(const windowing::Window& w) override {
    heard(std::string("state ") + (w.visible ? "visible" : "hidden") + (w.iconic ? " iconic" : ""));
  }
  void title_changed(const windowing::Window& w) override { heard("title " + w.text); }
  bool outer_rect(const windowing::Window&, RECT* rect) override {
    *rect = RECT{10, 20, 310, 220};
    // True means that the rectangle given here is used in place of the window's own: the caller
    // sees a width of 310 - 10 = 300, whatever size was asked for at creation.
    return true;
  }
  bool client_size(const windowing::Window&, int* width, int* height) override {
    *width = 284;
    *height = 150;
    return true;
  }
  bool box_opened(windowing::Modal& box, HWND, const std::string& caption,
                  const std::string& text) override {
    heard("box " + caption + ": " + text);
    // Kept so that a clock event can answer the box while the core waits in it. The pointer is
    // good only as long as the box is open.
    open_box = &box;
    // False tells the core that nobody can see the box, so it answers at once and runs no modal
    // loop.
    return headed;
  }
  void box_closed(const windowing::Modal&) override {
    heard("box closed");
    open_box = nullptr;
  }
  bool dialog_opened(const windowing::Window& dialog, const res::Dialog&) override {
    heard("dialog " + dialog.text);
    return headed;
  }
  void heard(const std::string& what) { log.push_back(what); }
  std::vector<std::string> log;
  HWND shown = 0;
  bool headed = true;  ///< false: a screen that shows nothing
  windowing::Modal* open_box = nullptr;
};

class FakeProgram : public windowing::ProgramDriver {
 public:
  HTASK task() const override { return 7; }
  bool windows_program_running() const override { return true; }
  // One call fails at a time: naming another in `failing` lets the former succeed again.
  bool fails(Call call) override { return call == failing; }
  Call failing = static_cast<Call>(-1);
};

/// What the test's window procedure sees, in order.
struct Seen {
  UINT msg;
  WPARAM wp;
  Millis time;
};

// Joins a core to the fake drivers and makes it the active one, so that the plain Windows calls in
// the tests reach it. Messages come back through the static `proc`, which records them in `seen_`
// and then hands them to the test's `on_message`. Tests move time with `clock_` and run `run_loop`
// to have messages delivered.
class WindowingCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The core holds plain pointers to the drivers. A test that puts in a screen of its own must
    // put `screen_` back before that local object goes.
    core_.drivers = {&clock_, &screen_, &trace_, &desktop_, &program_};
    // Must come before RegisterClass, which takes no core as argument and works on the active one.
    windowing::activate(&core_);
    self_ = this;
    WNDCLASS wc{};
    wc.lpfnWndProc = &WindowingCoreTest::proc;
    wc.lpszClassName = "CoreTest";
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  void TearDown() override {
    windowing::activate(nullptr);
    // From here on `proc` records nothing, so a late message cannot reach a fixture that is going
    // away.
    self_ = nullptr;
  }

  // Static because a window procedure is a plain function pointer without an object; `self_` leads
  // back to the running test.
  static LRESULT proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (self_) {
      // Recorded before the test's hook runs, so a message stays ahead of those that the hook
      // causes, and its time is that of its arrival.
      self_->seen_.push_back(Seen{msg, wp, self_->clock_.now()});
      if (self_->on_message)
        self_->on_message(hwnd, msg, wp);
    }
    return DefWindowProc(hwnd, msg, wp, lp);
  }

  /// The program's own loop, until WM_QUIT or until nothing is left to wait for.
  void run_loop() {
    MSG msg;
    // The loop ends in two ways: GetMessage returns FALSE on WM_QUIT, or the fake clock throws out
    // of the core's wait when neither an event nor a timer is left. Without the exception a test
    // that posts no quit would hang here.
    try {
      while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    } catch (const NothingLeft&) {
    }
  }

  std::vector<Millis> times_of(UINT msg) const {
    std::vector<Millis> times;
    for (const Seen& s : seen_)
      if (s.msg == msg)
        times.push_back(s.time);
    return times;
  }

  static inline WindowingCoreTest* self_ = nullptr;
  windowing::Core core_;
  FakeClock clock_;
  windowing::TextScreen screen_;
  FakeTrace trace_;
  FakeDesktop desktop_;
  FakeProgram program_;
  std::vector<Seen> seen_;
  std::function<void(HWND, UINT, WPARAM)> on_message;
};

TEST_F(WindowingCoreTest, FirstWindowIsTheMainOneWithTheProgramsTaskAndDrawsOnTheScreenDriver) {
  HWND hwnd = CreateWindow("CoreTest", "Title", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                           CW_USEDEFAULT, 0, 0, 0, 0, nullptr);
  ASSERT_NE(hwnd, 0);
  EXPECT_EQ(core_.main_hwnd, hwnd);
  EXPECT_EQ(GetWindowTask(hwnd), 7);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  HDC dc = GetDC(hwnd);
  ASSERT_NE(dc, 0);
  EXPECT_TRUE(TextOut(dc, 16, 15, "core", 4));
  ReleaseDC(hwnd, dc);
  // An assert and not an expect, since the next line indexes row 1.
  ASSERT_GE(screen_.rows().size(), 2u);
  // x = 16 comes out at column 2, hence the two blanks, and y = 15 falls in row 1.
  EXPECT_EQ(screen_.rows()[1].substr(0, 6), "  core");
  EXPECT_EQ(trace_.texts[0], "show normal");
  EXPECT_EQ(trace_.texts.back(), "textout 16 15 \"core\"");
  ASSERT_GE(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].msg, static_cast<UINT>(WM_CREATE));
  EXPECT_EQ(seen_[1].msg, static_cast<UINT>(WM_SIZE));
}

TEST_F(WindowingCoreTest, LateTimerGivesOneTickAndTicksNeverNestInsideAModalLoop) {
  HWND hwnd =
      CreateWindow("CoreTest", "Title", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0, 0, nullptr);
  ASSERT_NE(hwnd, 0);
  ASSERT_EQ(SetTimer(hwnd, 3, 100, nullptr), 3u);
  int ticks = 0;
  // Starts at -1 so that a box that was never reached fails the check for 0 below.
  int ticks_in_box = -1;
  on_message = [&](HWND h, UINT msg, WPARAM) {
    if (msg != WM_TIMER)
      return;
    ++ticks;
    if (ticks == 2) {
      // The box is closed by an event while it waits; no tick may come inside it.
      clock_.at(clock_.now() + 250, [this] {
        core_.modals.back()->result = IDOK;
        core_.modals.back()->done = true;
      });
      int before = ticks;
      EXPECT_EQ(MessageBox(h, "text", "Box", MB_OK), IDOK);
      ticks_in_box = ticks - before;
    }
    if (ticks == 4) {
      KillTimer(h, 3);
      PostQuitMessage(0);
    }
  };
  // The program looks for its first message long after the timer fell due: one tick, then
  // one period after it.
  clock_.set_now(1000);
  run_loop();
  EXPECT_EQ(ticks_in_box, 0);
  // The timer fell due at 100, but the first look is at 1000: one tick, not ten, and the next at
  // 1000 + 100. The tick at 1100 opens the box, which closes at 1100 + 250 = 1350. The tick held
  // back meanwhile comes at 1350, and the last one period later at 1450.
  EXPECT_EQ(times_of(WM_TIMER), (std::vector<Millis>{1000, 1100, 1350, 1450}));
  // The fourth tick has already removed the timer, so there is nothing left to kill.
  EXPECT_FALSE(KillTimer(hwnd, 3));
}

TEST_F(WindowingCoreTest, PostedMessagesComeInOrderBeforeEventsAndPaint) {
  HWND hwnd = CreateWindow("CoreTest", "Title", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, 0,
                           0, 0, nullptr);
  ASSERT_NE(hwnd, 0);
  std::vector<std::string> order;
  // Due from the start, since the clock is at 0, and still expected after both posted messages
  // although it was added before them.
  clock_.at(0, [&order] { order.push_back("event"); });
  on_message = [&order](HWND h, UINT msg, WPARAM wp) {
    if (msg == WM_COMMAND)
      order.push_back("command " + std::to_string(wp));
    if (msg == WM_PAINT) {
      order.push_back("paint");
      PAINTSTRUCT ps;
      // BeginPaint marks the window as painted; without it WM_PAINT would be due again and again.
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      PostQuitMessage(0);
    }
  };
  PostMessage(hwnd, WM_COMMAND, 1, 0);
  PostMessage(hwnd, WM_COMMAND, 2, 0);
  run_loop();
  EXPECT_EQ(order, (std::vector<std::string>{"command 1", "command 2", "event", "paint"}));
}

TEST_F(WindowingCoreTest, OtherProgramsWindowsAndTasksGoToTheDesktopDriver) {
  // Unlike the desktop's 0x8001 in a later test, this window of another program is in the core's
  // own table.
  HWND other =
      core_.new_window(windowing::WindowKind::Other, "", "Other", WS_OVERLAPPEDWINDOW, 0, 0);
  ASSERT_NE(other, 0);
  // Any task but the program's own 7 will do: it makes TerminateApp go to the desktop driver.
  core_.window(other)->task = 9;
  EXPECT_TRUE(PostMessage(other, WM_CLOSE, 0, 0));
  SendMessage(other, WM_CLOSE, 0, 0);
  TerminateApp(9, 0);
  std::string id = std::to_string(other);
  // Posting and sending WM_CLOSE reach the driver as different calls, and in the order made.
  EXPECT_EQ(desktop_.calls,
            (std::vector<std::string>{"post_close " + id, "close " + id, "terminate 9"}));
  EXPECT_EQ(trace_.texts, (std::vector<std::string>{"close \"Other\""}));
  // Nothing of it was queued for the running program.
  EXPECT_TRUE(core_.queue.empty());
}

TEST_F(WindowingCoreTest, CallsTheProgramDriverRefusesFailWithoutChange) {
  HWND hwnd =
      CreateWindow("CoreTest", "Title", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0, 0, nullptr);
  ASSERT_NE(hwnd, 0);
  program_.failing = windowing::ProgramDriver::Call::SetTimer;
  EXPECT_EQ(SetTimer(hwnd, 1, 100, nullptr), 0u);
  // The refusal must come before the timer is stored, or it would tick although the caller was
  // told 0.
  EXPECT_EQ(core_.find_timer(hwnd, 1), nullptr);
  program_.failing = windowing::ProgramDriver::Call::GetPlacement;
  WINDOWPLACEMENT wp{};
  // With 16-bit integers: three words, two points and a rectangle, 6 + 8 + 8 = 22 bytes.
  wp.length = 22;  // the Windows 3.1 record
  EXPECT_FALSE(GetWindowPlacement(hwnd, &wp));
  EXPECT_EQ(trace_.texts.back(), "placement get failed");
}

TEST_F(WindowingCoreTest, OnceEveryHandleWasGivenClosedWindowsHandlesAreGivenAgainAndNothingOld) {
  auto make = [] {
    return CreateWindow("CoreTest", "Title", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0, 0, nullptr);
  };
  constexpr UINT kOld = 0x0401;  // a message number of the program's own
  HWND kept = make();
  HWND closed = make();
  ASSERT_NE(closed, 0);
  // The handle is given again below. If this message outlived its window, the new window with the
  // same number would receive it.
  PostMessage(closed, kOld, 0, 0);  // still queued when its window goes
  DestroyWindow(closed);
  // A long-running program opens and closes windows until the last handle has been given.
  HWND last = 0;
  for (HWND h = make(); h != 0 && core_.window(h); h = make()) {
    last = h;
    DestroyWindow(h);
    // Stops at the last handle before `make` is called again, because the next call starts to
    // reuse old handles and `again` has to be the first of those.
    if (h == static_cast<HWND>(0xFFFC))
      break;
  }
  ASSERT_EQ(last, static_cast<HWND>(0xFFFC)) << "every handle of the range was given once";
  HWND again = make();
  // `kept` is still open, so its handle is passed over and the next one is given.
  EXPECT_EQ(again, closed) << "the first closed window's handle";
  EXPECT_EQ(core_.main_hwnd, kept);
  // Leaves just what the loop delivers from here on. The quit makes the loop return once the queue
  // has been worked off.
  seen_.clear();
  PostQuitMessage(0);
  run_loop();
  for (const Seen& s : seen_) EXPECT_NE(s.msg, kOld) << "a message of the closed window";
  // With every handle in use, one more window cannot be made.
  HWND more = again;
  size_t made = 0;
  // The bound is more than a 16-bit handle can count, so the loop ends even if `make` never fails.
  while (more != 0 && made < 0x10000) {
    more = make();
    ++made;
  }
  EXPECT_EQ(more, 0);
  EXPECT_TRUE(IsWindow(kept));
  core_.end_all();
}

TEST_F(WindowingCoreTest, ABackendsWindowAndMenuHandlesStayBelowTheRangeItKeepsForItsDesktop) {
  core_.first_window = 0x102;
  // One step bit means steps of 2: 0x102, 0x104 and so on, up to 0x7FFE, the last one below the
  // end 0x8000.
  core_.window_step_bits = 1;
  core_.window_end = 0x8000;
  core_.menus = windowing::MenuTable{0x301, 0x8000 - 0x301};
  auto make = [] {
    return CreateWindow("CoreTest", "Title", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0, 0, nullptr);
  };
  HWND first = make();
  EXPECT_EQ(first, 0x102);
  EXPECT_EQ(make(), 0x104);
  HWND highest = 0;
  // From 0x106 to 0x7FFE there are 16253 handles and the loop makes 16384 windows, so it reaches
  // the end of the range and goes on with reused ones.
  for (int i = 0; i < 0x4000; ++i) {
    HWND h = make();
    highest = std::max(highest, h);
    DestroyWindow(h);
  }
  EXPECT_EQ(highest, 0x7FFE) << "the last handle below the desktop's";
  EXPECT_FALSE(IsWindow(0x8000));
  HMENU bar = core_.new_menu();
  EXPECT_EQ(bar, 0x301);
  core_.end_all();
}

TEST_F(WindowingCoreTest, WindowsOutsideTheTableAreAnsweredByTheDesktopDriver) {
  desktop_.outside = true;
  HWND own =
      CreateWindow("CoreTest", "Vantrel", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0, 0, nullptr);
  // A lambda passed as a plain function pointer cannot capture, so the list is static. It outlives
  // the test and is cleared before use.
  static std::vector<HWND> listed;
  listed.clear();
  EnumWindows(
      [](HWND h, LPARAM) -> BOOL {
        listed.push_back(h);
        return TRUE;
      },
      0);
  EXPECT_EQ(listed, (std::vector<HWND>{own, 0x8001})) << "the core's own first";
  // Stepping past the last window of the table goes on to the desktop's first one.
  EXPECT_EQ(GetWindow(own, GW_HWNDNEXT), 0x8001);
  char text[16];
  // The size 8 includes the terminating zero, so "Receive Manager" is cut to the 7 characters of
  // "Receive".
  EXPECT_EQ(GetWindowText(0x8001, text, 8), 7);
  EXPECT_STREQ(text, "Receive");
  EXPECT_TRUE(IsWindow(0x8001));
  EXPECT_FALSE(IsWindow(0x8009));
  EXPECT_EQ(GetWindow(0x8001, GW_OWNER), 0x8003);
  EXPECT_EQ(GetWindowTask(0x8001), 0x8101);
  EXPECT_EQ(GetWindowTask(own), 7) << "the running program's own task";
  HMENU popup = GetSubMenu(GetMenu(0x8001), 0);
  EXPECT_EQ(GetMenuString(popup, 0, text, sizeof text, MF_BYPOSITION), 7);
  EXPECT_STREQ(text, "Receive");
  // With no class given the title alone decides, in any case of letters. The next line names a
  // class, and a window outside the table has none to match.
  EXPECT_EQ(FindWindow(nullptr, "receive manager"), 0x8001);
  EXPECT_EQ(FindWindow("CoreTest", "Receive Manager"), 0) << "no class to compare";
  EXPECT_EQ(FindWindow("coretest", "VANTREL"), own) << "class and title in any case";
  EXPECT_EQ(FindWindow("Other", "Vantrel"), 0) << "another class";
  EXPECT_TRUE(PostMessage(0x8001, WM_CLOSE, 0, 0));
  EXPECT_FALSE(PostMessage(0x8009, WM_CLOSE, 0, 0));
  SendMessage(0x8001, WM_CLOSE, 0, 0);
  // 0x8001 is 32769 and 0x8009 is 32777. The refused window is asked for too, and posting and
  // sending both end in the same request here.
  EXPECT_EQ(desktop_.calls, (std::vector<std::string>{"request_close 32769", "request_close 32777",
                                                      "request_close 32769"}));
  EXPECT_TRUE(core_.queue.empty()) << "nothing for another program is queued";
  core_.end_all();
}

TEST_F(WindowingCoreTest, AToolkitScreenGivesTheRectanglesAndHearsOfEachChange) {
  ToolkitScreen toolkit;
  core_.drivers.screen = &toolkit;
  std::vector<LPARAM> sizes;
  on_message = [&](HWND, UINT msg, WPARAM) {
    if (msg == WM_SIZE)
      sizes.push_back(0);
  };
  HWND hwnd =
      CreateWindow("CoreTest", "Vantrel", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0, 0, nullptr);
  // Set by hand, because the handle is known only after `window_created` was heard.
  toolkit.shown = hwnd;
  RECT r;
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.right - r.left, 300);
  GetClientRect(hwnd, &r);
  EXPECT_EQ(r.right, 284);
  EXPECT_EQ(r.bottom, 150);
  // The rows need their size before any text is drawn into them.
  toolkit.resize(284, 150);  // the toolkit's buffer, made with its window
  HDC dc = GetDC(hwnd);
  TextOut(dc, 0, 0, "hidden", 6);  // the buffer takes it, shown or not
  ReleaseDC(hwnd, dc);
  EXPECT_EQ(toolkit.rows().empty() ? "" : toolkit.rows()[0].substr(0, 6), "hidden");
  SetWindowText(hwnd, "Renamed");
  ShowWindow(hwnd, SW_SHOWMINIMIZED);
  ShowWindow(hwnd, SW_HIDE);
  DestroyWindow(hwnd);
  // Hiding a minimized window leaves it iconic, so the second state line says both.
  EXPECT_EQ(toolkit.log,
            (std::vector<std::string>{"created Vantrel", "title Renamed", "state visible iconic",
                                      "state hidden iconic", "destroyed"}));
  // `toolkit` is gone before TearDown runs, so the core must not keep pointing at it.
  core_.drivers.screen = &screen_;
}

TEST_F(WindowingCoreTest, AScreenThatShowsNothingAnswersTheBoxAtOnceAndRefusesTheDialog) {
  static const res::DialogControl controls[] = {
      {res::ControlKind::PushButton, IDOK, "OK", 0, false, 10, 10, 40, 14}};
  static const res::Dialog dialogs[] = {{"ABOUT", "About", 0, 0, 0, 100, 60, controls, 1}};
  static const res::Table table = {nullptr, 0, dialogs, 1, nullptr, 0};
  res::install(&table);
  ToolkitScreen headless;
  headless.headed = false;
  core_.drivers.screen = &headless;
  bool asked = false;
  static bool dialog_heard = false;
  // Static for the same reason as a plain function pointer needs it, and reset because its value
  // would last into a repeated run of the test.
  dialog_heard = false;
  DLGPROC proc = [](HWND, UINT, WPARAM, LPARAM) -> BOOL {
    dialog_heard = true;
    return TRUE;
  };
  // A probe: a wait of any kind would move the clock to 10 and run this event, so `asked` still
  // being false shows that the box was answered without one.
  clock_.at(10, [&] { asked = true; });
  EXPECT_EQ(MessageBox(0, "Couldn't open COMM port", "Fatal Error", MB_OK), IDOK);
  EXPECT_FALSE(asked) << "no modal loop ran";
  EXPECT_EQ(DialogBoxParam(0, "ABOUT", 0, proc, 0), -1);
  EXPECT_FALSE(dialog_heard) << "the dialog's procedure never heard of it";
  EXPECT_EQ(core_.top_first, 0) << "no window of the dialog is left";
  EXPECT_EQ(headless.log,
            (std::vector<std::string>{"box Fatal Error: Couldn't open COMM port", "dialog About"}));
  // A screen that shows the box keeps it until it is answered, and is told when it goes.
  headless.headed = true;
  headless.log.clear();
  // The probe due at 10 is still queued and runs first inside this box, so `asked` must still be
  // in scope. At 20 this event answers the box, whose pointer `box_opened` has stored by then.
  clock_.at(20, [&] {
    headless.open_box->result = IDOK;
    headless.open_box->done = true;
  });
  EXPECT_EQ(MessageBox(0, "text", "Caption", MB_OK), IDOK);
  EXPECT_EQ(headless.log, (std::vector<std::string>{"box Caption: text", "box closed"}));
  core_.drivers.screen = &screen_;
  // Takes the dialog table out again so that later tests do not find "ABOUT".
  res::install(nullptr);
}

}  // namespace
