// The main window on the simulated PC: its identity, its measurements, minimizing, the About
// box, and the program's resources.
#include "core/main_window.h"

#include <set>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "tests/support/core_pc.h"

namespace {

using MainWindowTest = core_test::MonitorPC;

// The buffer starts zeroed, so a window without a text gives an empty string. At most 255
// characters fit before the closing zero.
std::string text_of(HWND window) {
  char buffer[256] = {};
  GetWindowText(window, buffer, sizeof buffer);
  return buffer;
}

// Items are taken by position, and a position past the last item leaves the zeroed buffer empty.
// The tests use that to show that a menu ends where they expect.
std::string menu_item(HMENU menu, int position) {
  char buffer[64] = {};
  GetMenuString(menu, position, buffer, sizeof buffer, MF_BYPOSITION);
  return buffer;
}

// Class and title must both match, so this gives 0 once the window is gone and also while its
// caption reads anything else.
HWND main_window() {
  return FindWindow("MainWindow", "Vantrel");
}

// The calls to at() queue work for a simulated moment and run_until plays it. A failed ASSERT
// inside a lambda leaves just that lambda, and the run goes on.
TEST_F(MainWindowTest, TitleClassAndMenuWithOnlyHelp) {
  pc_->at(1000, [] {
    HWND window = main_window();
    ASSERT_NE(window, 0);
    EXPECT_EQ(FindWindow(nullptr, "Vantrel"), window);
    EXPECT_EQ(text_of(window), "Vantrel");
    EXPECT_TRUE(IsWindowVisible(window));
    HMENU bar = GetMenu(window);
    ASSERT_NE(bar, 0);
    EXPECT_EQ(menu_item(bar, 0), "&Help");
    EXPECT_EQ(menu_item(bar, 1), "");
    HMENU help = GetSubMenu(bar, 0);
    ASSERT_NE(help, 0);
    EXPECT_EQ(menu_item(help, 0), "&About");
    EXPECT_EQ(menu_item(help, 1), "");
    EXPECT_EQ(GetSubMenu(bar, 1), 0);
    const DWORD scroll_bars = WS_HSCROLL | WS_VSCROLL;
    // The mask drops the other style bits, and comparing with the whole mask demands both scroll
    // bars instead of either one.
    EXPECT_EQ(state().main_window->Attr.Style & scroll_bars, scroll_bars);
    EXPECT_EQ(state().main_window->HWindow, window);
  });
  pc_->at(2000, [this] { pc_->user_close(); });
  run_until(10000);
  EXPECT_EQ(state().main_window, nullptr);
}

// The metrics are set before the clock runs and differ from the start values 8, 15 and 58, so a
// match shows that the program really measured.
TEST_F(MainWindowTest, MeasuresTheFontAndTheFrame) {
  sim::Metrics metrics;
  metrics.font_width = 9;
  metrics.font_height = 16;
  metrics.caption = 21;
  metrics.menu = 19;
  pc_->set_metrics(metrics);
  pc_->at(1000, [] {
    const MonitorState& s = state();
    EXPECT_EQ(s.char_width, 9);
    EXPECT_EQ(s.line_height, 16);
    // Caption and menu together: 21 + 19 = 40.
    EXPECT_EQ(s.frame_height, 40);
    const TScroller* scroller = s.main_window->Scroller;
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(scroller->XUnit, 9);
    EXPECT_EQ(scroller->YUnit, 16);
    // The ranges count units, so the scrollable area here is 100 * 9 = 900 pixels wide and 500 *
    // 16 = 8000 high.
    EXPECT_EQ(scroller->XRange, 100);
    EXPECT_EQ(scroller->YRange, 500);
  });
  run_until(2000);
}

TEST_F(MainWindowTest, MinimizingHidesTheWindowAndTicksGoOn) {
  pc_->at(5000, [this] { pc_->user_minimize(); });
  pc_->at(5001, [] {
    HWND window = main_window();
    EXPECT_FALSE(IsWindowVisible(window));
    WINDOWPLACEMENT placement;
    // The caller has to fill in the length before the call. In the 16-bit layout it is three
    // 2-byte fields, two 4-byte points and an 8-byte rectangle, 22 in all.
    placement.length = 22;
    ASSERT_TRUE(GetWindowPlacement(window, &placement));
    EXPECT_EQ(placement.ptMinPosition.x, 640);
    EXPECT_EQ(placement.ptMinPosition.y, 480);
  });
  pc_->at(8000, [this] { pc_->user_restore(); });
  pc_->at(8001, [] { EXPECT_TRUE(IsWindowVisible(main_window())); });
  run_until(10000);
  EXPECT_EQ(times_of("show hide"), std::vector<sim::Millis>{5000}) << trace_text();
  std::vector<sim::Millis> ticks = times_of("tick");
  // The first tick comes 3 s after the start and the rest a second apart, with no gap between
  // minimizing at 5000 and restoring at 8000.
  EXPECT_EQ(ticks, (std::vector<sim::Millis>{3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000}));
}

// Hiding belongs to minimizing alone: neither a mouse click nor the other size change may set it
// off.
TEST_F(MainWindowTest, MaximizingAndAClickLeaveTheWindowShown) {
  pc_->at(4500, [] { PostMessage(main_window(), WM_LBUTTONDOWN, 0, MAKELPARAM(10, 10)); });
  pc_->at(5000, [this] { pc_->user_maximize(); });
  pc_->at(5001, [] {
    EXPECT_TRUE(IsWindowVisible(main_window()));
    EXPECT_TRUE(IsZoomed(main_window()));
  });
  run_until(6000);
  EXPECT_TRUE(times_of("show hide").empty()) << trace_text();
}

TEST_F(MainWindowTest, AboutBoxShowsItsTextsAndOnlyAClickOnOkClosesIt) {
  pc_->at(5000, [this] { pc_->user_about(); });
  pc_->at(5001, [] {
    HWND about = FindWindow(nullptr, "About");
    ASSERT_NE(about, 0);
    EXPECT_EQ(text_of(about), "About");
    std::vector<std::string> texts;
    // The walk goes from the first child through its siblings, so the comparison below fixes the
    // number and order of the texts as well as their wording.
    for (HWND child = GetWindow(about, GW_CHILD); child != 0; child = GetWindow(child, GW_HWNDNEXT))
      texts.push_back(text_of(child));
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Vantrel V1.1",
                         "Controls a message light for BitFax Pro V3.07 and Monitors the power "
                         "status of an APC BackUPS 400",
                         "OK"}));
    HWND ok = GetDlgItem(about, IDOK);
    EXPECT_EQ(text_of(ok), "OK");
    // A notification other than a click (code 1) leaves the box open.
    SendMessage(about, WM_COMMAND, IDOK, MAKELPARAM(ok, 1));
    // SendMessage returns after the box has handled the message, so the result can be checked at
    // once.
    EXPECT_TRUE(IsWindow(about));
  });
  pc_->at(7500, [this] { EXPECT_TRUE(pc_->user_ok()); });
  pc_->at(7501, [] {
    EXPECT_EQ(FindWindow(nullptr, "About"), 0);
    EXPECT_NE(main_window(), 0);
  });
  run_until(9000);
  // The monitoring went on behind the box.
  EXPECT_EQ(times_of("tick"), (std::vector<sim::Millis>{3000, 4000, 5000, 6000, 7000, 8000, 9000}));
}

// The window can go while the box is up; the box goes with it and the program ends normally.
TEST_F(MainWindowTest, ClosingTheWindowBehindTheAboutBoxEndsTheProgram) {
  // The box opens a second before the close and nobody answers it, so the program has to leave the
  // box's message loop by itself.
  pc_->at(5000, [this] { pc_->user_about(); });
  pc_->at(6000, [this] { pc_->user_close(); });
  run_until(20000);
  EXPECT_EQ(texts_of("exit"), std::vector<std::string>{"exit 0"}) << trace_text();
  // The state starts as None, so Closed cannot be a leftover start value.
  EXPECT_EQ(state().log_file.state, LogFile::State::Closed);
  EXPECT_EQ(state().main_window, nullptr);
}

// There is no simulated PC here, so the test installs the resource table itself and takes it out
// again at the end.
TEST(VantrelResources, IconIsA32By32PictureIn16Colours) {
  res::install(vantrel_resources());
  const res::Icon* icon = res::find_icon("vantrel");
  ASSERT_NE(icon, nullptr);
  ASSERT_EQ(icon->width, 32);
  ASSERT_EQ(icon->height, 32);
  const std::string palette = icon->palette;
  std::set<char> used;
  for (int y = 0; y < icon->height; ++y) {
    const std::string row = icon->rows[y];
    // Each row must be full width, as a short one would leave pixels without a colour.
    ASSERT_EQ(row.size(), 32u) << y;
    for (char letter : row) {
      used.insert(letter);
      // A palette entry is a letter followed by an equals sign, so a letter without one has no
      // colour.
      EXPECT_NE(palette.find(std::string(1, letter) + "="), std::string::npos) << letter;
    }
  }
  // The limit is on letters the picture uses, not on palette entries. Sixteen colours are what 4
  // bits per pixel can tell apart.
  EXPECT_LE(used.size(), 16u);
  res::install(nullptr);
}

}  // namespace
