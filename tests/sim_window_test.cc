// The main window on the simulated PC: sizes and WM_SIZE, showing and hiding, painting, texts,
// placement, and a program left from inside CreateWindow.
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/support/sim_test_pc.h"

namespace sim_test {
namespace {

using SimWindowTest = SimTest;

// The default window is 640 by 400; the client area is that less the frame (4 on each side) and
// the caption (20); a window with a menu loses the menu bar (18) too.
constexpr int kClientWidth = 640 - 8;
// Comes to 372, which is not a multiple of the 15-pixel text row; the screen test below relies on
// the rounding.
constexpr int kClientHeight = 400 - 8 - 20;

TEST_F(SimWindowTest, FirstShowSendsTheClientSizeAndStateChangesSendTheirKind) {
  // One user action and the WM_SIZE it must cause. The width and height are those of the client
  // area, so the 300 by 200 resize expects 292 by 172; for a minimized window they are not
  // compared.
  struct Step {
    const char* what;
    std::function<void(sim::SimPC&)> act;
    WPARAM kind;
    int width, height;
  };
  const Step steps[] = {
      {"minimize", [](sim::SimPC& pc) { pc.user_minimize(); }, SIZE_MINIMIZED, 0, 0},
      {"restore", [](sim::SimPC& pc) { pc.user_restore(); }, SIZE_RESTORED, kClientWidth,
       kClientHeight},
      {"maximize", [](sim::SimPC& pc) { pc.user_maximize(); }, SIZE_MAXIMIZED, 640 - 8,
       480 - 8 - 20},
      {"resize", [](sim::SimPC& pc) { pc.user_resize(300, 200); }, SIZE_RESTORED, 300 - 8,
       200 - 8 - 20},
  };
  // Keeps the fixture from showing the window, so that the first ShowWindow is the one made in
  // start.
  script_.show = false;
  script_.start = [](HWND hwnd) {
    EXPECT_FALSE(IsWindowVisible(hwnd));
    ShowWindow(hwnd, SW_SHOWNORMAL);
    ShowWindow(hwnd, SW_SHOWNORMAL);  // shown already: no second WM_SIZE
  };
  sim::Millis t = 1000;
  for (const Step& s : steps) {
    // The actions run at 1000, 2000, 3000 and 4000, and t is left at 5000 as the end of the run.
    // Holding s by reference works because steps outlives boot_and_run().
    pc_->at(t, [this, &s] { s.act(*pc_); });
    t += 1000;
  }
  boot_and_run(t);
  std::vector<Message> sizes = messages_of(WM_SIZE);
  // One message for the first show and one for each step, five in all. The count has to be
  // asserted, since the loop below reads sizes[i + 1] for step i.
  ASSERT_EQ(sizes.size(), 1 + std::size(steps)) << trace_text();
  EXPECT_EQ(sizes[0].time, 0);
  EXPECT_EQ(sizes[0].wp, SIZE_RESTORED);
  EXPECT_EQ(sizes[0].lp, MAKELPARAM(kClientWidth, kClientHeight));
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(steps[i].what);
    EXPECT_EQ(sizes[i + 1].wp, steps[i].kind);
    if (steps[i].kind != SIZE_MINIMIZED) {
      EXPECT_EQ(sizes[i + 1].lp, MAKELPARAM(steps[i].width, steps[i].height));
    }
  }
}

TEST_F(SimWindowTest, StateQueriesFollowTheUser) {
  struct Probe {
    BOOL visible, iconic, zoomed;
    RECT outer, client;
  };
  std::vector<Probe> probes;
  // Reads main_ when the action runs, not when it is scheduled, because the window does not exist
  // yet at that point.
  auto probe = [this, &probes] {
    Probe p;
    p.visible = IsWindowVisible(main_);
    p.iconic = IsIconic(main_);
    p.zoomed = IsZoomed(main_);
    GetWindowRect(main_, &p.outer);
    GetClientRect(main_, &p.client);
    probes.push_back(p);
  };
  // Probes at 1, 3 and 5 sit between the changes at 2 and 4, so they see the window as started,
  // maximized and then minimized.
  pc_->at(1, probe);
  pc_->at(2, [this] { pc_->user_maximize(); });
  pc_->at(3, probe);
  pc_->at(4, [this] { pc_->user_minimize(); });
  pc_->at(5, probe);
  boot_and_run(10);
  ASSERT_EQ(probes.size(), 3u);
  EXPECT_TRUE(probes[0].visible && !probes[0].iconic && !probes[0].zoomed);
  EXPECT_EQ(probes[0].outer.right - probes[0].outer.left, 640);
  EXPECT_EQ(probes[0].client.bottom, kClientHeight);
  EXPECT_TRUE(probes[1].zoomed && !probes[1].iconic);
  EXPECT_EQ(probes[1].outer.bottom - probes[1].outer.top, 480);
  // The window was minimized out of the maximized state, and IsZoomed must not go on reporting the
  // old one.
  EXPECT_TRUE(probes[2].iconic && !probes[2].zoomed);
}

TEST_F(SimWindowTest, HiddenWindowGetsNoPaintUntilShown) {
  script_.start = [](HWND hwnd) { ShowWindow(hwnd, SW_HIDE); };
  // Invalidating and updating while hidden must send no WM_PAINT; the first one comes with the
  // show at 2000.
  pc_->at(1000, [this] {
    InvalidateRect(main_, nullptr, FALSE);
    UpdateWindow(main_);
  });
  pc_->at(2000, [this] { ShowWindow(main_, SW_SHOWNORMAL); });
  pc_->at(3000, [this] {
    InvalidateRect(main_, nullptr, FALSE);
    UpdateWindow(main_);  // paints before it returns
    // Checked inside the action: the second paint is already recorded only if UpdateWindow sent it
    // directly instead of leaving it to the message loop.
    EXPECT_EQ(messages_of(WM_PAINT).size(), 2u);
  });
  boot_and_run(4000);
  std::vector<sim::Millis> paints;
  for (const Message& m : messages_of(WM_PAINT)) paints.push_back(m.time);
  EXPECT_EQ(paints, (std::vector<sim::Millis>{2000, 3000}));
  // The first "show normal" precedes the hide made in start. No paint is recorded at 0, so the
  // hide came before the window was painted.
  EXPECT_EQ(texts_with("show "),
            (std::vector<std::string>{"show normal", "show hide", "show normal"}));
}

// How much of a text a read gets is the platform's contract (tests/contract/); the simulated
// PC shows the caption whole in its trace.
TEST_F(SimWindowTest, TheTraceShowsTheWholeCaption) {
  const std::string long_title(300, 'T');
  script_.start = [&](HWND hwnd) { SetWindowText(hwnd, long_title.c_str()); };
  boot_and_run(10);
  EXPECT_EQ(texts_with("caption "), std::vector<std::string>{"caption \"" + long_title + "\""});
}

TEST_F(SimWindowTest, PlacementNeedsTheRecordLengthAndSetHidesTheWindow) {
  script_.start = [](HWND hwnd) {
    WINDOWPLACEMENT wp;
    // Lengths just below and above 22 are refused, and so is the size the structure has in this
    // build, which therefore must differ from 22.
    for (UINT length : {UINT{0}, UINT{21}, UINT{23}, static_cast<UINT>(sizeof wp)}) {
      wp.length = length;
      EXPECT_EQ(GetWindowPlacement(hwnd, &wp), 0) << length;
      EXPECT_EQ(SetWindowPlacement(hwnd, &wp), 0) << length;
    }
    // The size of the record in 16-bit Windows: three 2-byte fields, two 4-byte points and an
    // 8-byte rectangle.
    wp.length = 22;
    ASSERT_NE(GetWindowPlacement(hwnd, &wp), 0);
    EXPECT_EQ(wp.rcNormalPosition.right - wp.rcNormalPosition.left, 640);
    // The other fields still hold what GetWindowPlacement filled in, so setting the record back
    // leaves the normal position as it was.
    wp.flags = WPF_SETMINPOSITION;
    wp.ptMinPosition = POINT{640, 480};
    wp.showCmd = SW_HIDE;
    EXPECT_NE(SetWindowPlacement(hwnd, &wp), 0);
    EXPECT_FALSE(IsWindowVisible(hwnd));
  };
  boot_and_run(10);
  EXPECT_EQ(texts_with("show "), (std::vector<std::string>{"show normal", "show hide"}));
}

TEST_F(SimWindowTest, ProgramLeftFromInsideCreateWindowLeavesNoWindowBehind) {
  // WM_CREATE ends the program, as a failed start does; then Windows starts it again from an
  // action and it runs normally.
  int runs = 0;
  HWND first = 0;
  script_.show = true;
  script_.on_message = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
    // Only WM_CREATE moves the count, so the first run takes this branch and the second one
    // creates its window normally.
    if (msg == WM_CREATE && runs++ == 0) {
      first = hwnd;
      MessageBox(0, "cannot start", "Fatal Error", MB_OK | MB_TASKMODAL);
      // Reached once the box is answered at 1000, which is why "exit 0" is expected at that time.
      // The program ends here, with CreateWindow still under way.
      dos::exit(0);
    }
    return false;
  };
  pc_->at(1000, [this] { EXPECT_TRUE(pc_->user_ok()); });
  pc_->at(2000, [&] {
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(FindWindow(nullptr, "Test"), 0);
    EXPECT_FALSE(pc_->user_ok()) << "no box is up";
  });
  boot_and_run(2500);
  bool second_run_has_its_window = false;
  // Added after the first run has stopped at 2500. The second start follows at once, so by 2800
  // main_ must name a live window of the new run.
  pc_->at(2800, [&] { second_run_has_its_window = main_ != 0 && IsWindow(main_); });
  pc_->start_windows();
  pc_->run(3000);
  EXPECT_EQ(times_of("exit 0"), std::vector<sim::Millis>{1000});
  EXPECT_EQ(texts_with("box "), std::vector<std::string>{"box \"Fatal Error\" \"cannot start\""});
  EXPECT_TRUE(second_run_has_its_window);
  // A single show proves that the first run ended before it could show its window.
  EXPECT_EQ(texts_with("show "), std::vector<std::string>{"show normal"});
}

TEST_F(SimWindowTest, ScreenShowsTheTextAtItsCellsAndFollowsScrolling) {
  // Drawn after the first paint, which erases the window.
  pc_->at(500, [this] {
    HWND hwnd = main_;
    HDC dc = GetDC(hwnd);
    // The extent packs the width in the low word and the height in the high word: one character
    // cell is 8 by 15 pixels.
    EXPECT_EQ(GetTextExtent(dc, "A", 1), static_cast<DWORD>(MAKELPARAM(8, 15)));
    EXPECT_EQ(LOWORD(GetTextExtent(dc, "hello", 5)), 40);
    TextOut(dc, 0, 0, "first line", 10);
    // Pixel 16 is column 2 and pixel 30 is row 2, hence the two leading blanks in before[2].
    TextOut(dc, 16, 30, "third", 5);
    // Moves later drawing up by 15 pixels: y = 60 lands at 45, which is row 3, not row 4.
    SetViewportOrg(dc, 0, -15);
    TextOut(dc, 0, 15 * 4, "fourth", 6);  // drawn one row up: the viewport is moved
    ReleaseDC(hwnd, dc);
  });
  std::vector<std::string> before, after;
  pc_->at(900, [this, &before] { before = pc_->screen(); });
  // Scrolls up by exactly one text row: "third" goes from row 2 to row 1, "first line" leaves the
  // screen, and the blank row 1 becomes row 0.
  pc_->at(1000, [this] { ScrollWindow(main_, 0, -15, nullptr, nullptr); });
  pc_->at(1100, [this, &after] { after = pc_->screen(); });
  boot_and_run(1500);
  ASSERT_GE(before.size(), 4u);
  EXPECT_EQ(before[0], "first line");
  EXPECT_EQ(before[1], "");
  EXPECT_EQ(before[2], "  third");
  EXPECT_EQ(before[3], "fourth");
  // A row cut off at the bottom counts as a row: 372 pixels hold 24 whole rows and 12 pixels more,
  // and (372 + 14) / 15 gives 25.
  EXPECT_EQ(before.size(), static_cast<size_t>((kClientHeight + 14) / 15));
  ASSERT_GE(after.size(), 4u);
  EXPECT_EQ(after[0], "");
  EXPECT_EQ(after[1], "  third");
  EXPECT_EQ(after[2], "fourth");
}

}  // namespace
}  // namespace sim_test
