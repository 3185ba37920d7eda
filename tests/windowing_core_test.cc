// The windowing core over drivers of the test's own, as a new backend would give them: the clock
// and the wait, the screen, the trace, the other programs and the running program each reach
// the core only through their driver.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/win.h"
#include "platform/windowing/core.h"
#include "platform/windowing/text_screen.h"

namespace {

using windowing::Millis;

/// The run has no more events and no timer: the wait ends the test's loop.
struct NothingLeft {};

class FakeClock : public windowing::EventDriver {
 public:
  Millis now() const override { return now_; }
  bool run_due_event() override {
    if (events_.empty() || events_.begin()->first.first > now_)
      return false;
    auto first = events_.begin();
    std::function<void()> event = std::move(first->second);
    events_.erase(first);
    event();
    return true;
  }
  void wait(bool has_timer, Millis timer_due) override {
    bool has_event = !events_.empty();
    if (!has_event && !has_timer)
      throw NothingLeft{};
    Millis next = has_event ? events_.begin()->first.first : timer_due;
    if (has_timer && timer_due < next)
      next = timer_due;
    now_ = std::max(now_, next);
  }
  void at(Millis time, std::function<void()> event) {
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
  bool tracing() const override { return true; }
  void emit(const std::string& text, bool) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

class FakeDesktop : public windowing::DesktopDriver {
 public:
  void close(HWND hwnd) override { calls.push_back("close " + std::to_string(hwnd)); }
  void post_close(HWND hwnd) override { calls.push_back("post_close " + std::to_string(hwnd)); }
  void terminate(HTASK task) override { calls.push_back("terminate " + std::to_string(task)); }
  std::vector<std::string> calls;
};

class FakeProgram : public windowing::ProgramDriver {
 public:
  HTASK task() const override { return 7; }
  bool windows_program_running() const override { return true; }
  bool fails(Call call) override { return call == failing; }
  Call failing = static_cast<Call>(-1);
};

/// What the test's window procedure sees, in order.
struct Seen {
  UINT msg;
  WPARAM wp;
  Millis time;
};

class WindowingCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core_.drivers = {&clock_, &screen_, &trace_, &desktop_, &program_};
    windowing::activate(&core_);
    self_ = this;
    WNDCLASS wc{};
    wc.lpfnWndProc = &WindowingCoreTest::proc;
    wc.lpszClassName = "CoreTest";
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  void TearDown() override {
    windowing::activate(nullptr);
    self_ = nullptr;
  }

  static LRESULT proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (self_) {
      self_->seen_.push_back(Seen{msg, wp, self_->clock_.now()});
      if (self_->on_message)
        self_->on_message(hwnd, msg, wp);
    }
    return DefWindowProc(hwnd, msg, wp, lp);
  }

  /// The program's own loop, until WM_QUIT or until nothing is left to wait for.
  void run_loop() {
    MSG msg;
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
  ASSERT_GE(screen_.rows().size(), 2u);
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
  EXPECT_EQ(times_of(WM_TIMER), (std::vector<Millis>{1000, 1100, 1350, 1450}));
  EXPECT_FALSE(KillTimer(hwnd, 3));
}

TEST_F(WindowingCoreTest, PostedMessagesComeInOrderBeforeEventsAndPaint) {
  HWND hwnd = CreateWindow("CoreTest", "Title", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, 0,
                           0, 0, nullptr);
  ASSERT_NE(hwnd, 0);
  std::vector<std::string> order;
  clock_.at(0, [&order] { order.push_back("event"); });
  on_message = [&order](HWND h, UINT msg, WPARAM wp) {
    if (msg == WM_COMMAND)
      order.push_back("command " + std::to_string(wp));
    if (msg == WM_PAINT) {
      order.push_back("paint");
      PAINTSTRUCT ps;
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
  HWND other =
      core_.new_window(windowing::WindowKind::Other, "", "Other", WS_OVERLAPPEDWINDOW, 0, 0);
  ASSERT_NE(other, 0);
  core_.window(other)->task = 9;
  EXPECT_TRUE(PostMessage(other, WM_CLOSE, 0, 0));
  SendMessage(other, WM_CLOSE, 0, 0);
  TerminateApp(9, 0);
  std::string id = std::to_string(other);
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
  EXPECT_EQ(core_.find_timer(hwnd, 1), nullptr);
  program_.failing = windowing::ProgramDriver::Call::GetPlacement;
  WINDOWPLACEMENT wp{};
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
  PostMessage(closed, kOld, 0, 0);  // still queued when its window goes
  DestroyWindow(closed);
  // A long-running program opens and closes windows until the last handle has been given.
  HWND last = 0;
  for (HWND h = make(); h != 0 && core_.window(h); h = make()) {
    last = h;
    DestroyWindow(h);
    if (h == static_cast<HWND>(0xFFFC))
      break;
  }
  ASSERT_EQ(last, static_cast<HWND>(0xFFFC)) << "every handle of the range was given once";
  HWND again = make();
  EXPECT_EQ(again, closed) << "the first closed window's handle";
  EXPECT_EQ(core_.main_hwnd, kept);
  seen_.clear();
  PostQuitMessage(0);
  run_loop();
  for (const Seen& s : seen_) EXPECT_NE(s.msg, kOld) << "a message of the closed window";
  // With every handle in use, one more window cannot be made.
  HWND more = again;
  size_t made = 0;
  while (more != 0 && made < 0x10000) {
    more = make();
    ++made;
  }
  EXPECT_EQ(more, 0);
  EXPECT_TRUE(IsWindow(kept));
  core_.end_all();
}

}  // namespace
