// The log view on the simulated PC: following the end, the full ring, the paint band, and what
// the screen shows after a start.
#include "log/log_view.h"

#include <string>
#include <vector>

#include "core/main_window.h"
#include "log/log_file.h"
#include "platform/sim/sim_context.h"
#include "tests/support/core_pc.h"

namespace {

/// One TextOut as the trace shows it, in client coordinates.
struct Drawn {
  int x = 0, y = 0;
  std::string text;
};

/// A window of outer height 400 with caption and menu 58 high and 15-pixel lines, the view
/// emptied once the monitor runs.
class LogViewTest : public core_test::MonitorPC {
 protected:
  void SetUp() override {
    MonitorPC::SetUp();
    sim::Metrics metrics;
    metrics.caption = 40;
    metrics.menu = 18;
    pc_->set_metrics(metrics);
    pc_->at(500, [this] { pc_->user_resize(640, 400); });
  }

  /// Runs `check` at 1000 ms with an empty view at position 0, then ends the run; the window
  /// is `height` high then.
  void with_empty_view(const std::function<void()>& check, int height = 400) {
    bool ran = false;
    pc_->at(1000, [this, check, height, &ran] {
      ran = true;
      ASSERT_NE(state().main_window, nullptr);
      if (height != 400)
        pc_->user_resize(640, height);
      ASSERT_EQ(state().main_window->Attr.H, height);
      ASSERT_EQ(state().frame_height, 58);
      ASSERT_EQ(state().line_height, 15);
      program().view = LogView();
      scroller().ScrollTo(0, 0);
      check();
    });
    run_until(2000);
    EXPECT_TRUE(ran);
  }

  /// with_empty_view on a fresh simulated PC, for one of several cases in one test; `check` is
  /// given the main window.
  void in_fresh_view(int height, const std::function<void(HWND)>& check) {
    TearDown();
    SetUp();
    with_empty_view([&] { check(state().main_window->HWindow); }, height);
  }
  static TScroller& scroller() { return *state().main_window->Scroller; }
  static void lines(int count) {
    for (int i = 0; i < count; ++i) view_append(("line " + std::to_string(i) + "\n").c_str());
  }
  /// The target that shows the end, as the window's 16-bit arithmetic has it.
  static long target() { return (program().view.line_y + 15 - 400 + 58) / 15 + 4; }

  size_t mark() const { return trace_.events.size(); }
  int paints_since(size_t from) const {
    int paints = 0;
    for (size_t i = from; i < trace_.events.size(); ++i) paints += trace_.events[i].text == "paint";
    return paints;
  }
  std::vector<Drawn> drawn_since(size_t from) const {
    std::vector<Drawn> drawn;
    for (size_t i = from; i < trace_.events.size(); ++i) {
      const std::string& text = trace_.events[i].text;
      Drawn d;
      int used = 0;
      if (std::sscanf(text.c_str(), "textout %d %d %n", &d.x, &d.y, &used) != 2)
        continue;
      d.text = text.substr(static_cast<size_t>(used));
      drawn.push_back(d);
    }
    return drawn;
  }
};

struct FollowStep {
  int16_t line_y;  ///< where the line is drawn
  long position;   ///< the view's position after it
};

TEST_F(LogViewTest, FollowsTheEndFromTheTop) {
  // The division truncates toward zero, so 330 leaves the view where 315 took it.
  const std::vector<FollowStep> walk = {{0, 0},   {255, 0}, {270, 1}, {285, 2}, {300, 3},
                                        {315, 4}, {330, 4}, {345, 5}, {360, 6}, {375, 7}};
  with_empty_view([&] {
    for (const FollowStep& step : walk) {
      while (program().view.line_y < step.line_y) lines(1);
      ASSERT_EQ(program().view.line_y, step.line_y);
      lines(1);
      EXPECT_EQ(scroller().YPos, step.position) << "line at " << step.line_y;
    }
  });
}

TEST_F(LogViewTest, ScrolledBackWhileFillingStaysUntilAtTheEnd) {
  with_empty_view([&] {
    lines(100);
    const long end = scroller().YPos;
    ASSERT_EQ(end, target() - 1);
    scroller().ScrollBy(0, -5);
    lines(20);
    EXPECT_EQ(scroller().YPos, end - 5);
    // Back at the end, new lines move the view again.
    scroller().ScrollTo(0, target() - 1);
    const long back = scroller().YPos;
    lines(3);
    EXPECT_EQ(scroller().YPos, back + 3);
  });
}

TEST_F(LogViewTest, The500thLineIsDrawnAndThe501stRepaints) {
  with_empty_view([&] {
    lines(499);
    size_t from = mark();
    view_append("the 500th\n");
    EXPECT_EQ(program().view.line_y, 7500);
    bool drawn_directly = false;
    for (const Drawn& d : drawn_since(from)) {
      drawn_directly |= d.text == sim::quoted("the 500th" + std::string(91, ' ')) &&
                        d.y == 7485 - 15 * scroller().YPos;
    }
    EXPECT_TRUE(drawn_directly);

    from = mark();
    view_append("the 501st\n");
    EXPECT_EQ(program().view.line_y, 7500);
    // Not drawn on its own below the last line: the repaint shows it as the last of 500.
    const std::string slot = sim::quoted("the 501st" + std::string(91, ' '));
    const int top = 15 * static_cast<int>(scroller().YPos);
    bool shown_last = false;
    for (const Drawn& d : drawn_since(from)) {
      if (d.text != slot)
        continue;
      EXPECT_NE(d.y, 7500 - top);
      shown_last |= d.y == 7485 - top;
    }
    EXPECT_TRUE(shown_last);
    EXPECT_GE(paints_since(from), 1);
    EXPECT_EQ(program().view.ring_used, kRingSize);
  });
}

TEST_F(LogViewTest, FullRingRepaintsOncePerCall) {
  with_empty_view([&] {
    lines(600);
    scroll_to_end();
    ASSERT_EQ(scroller().YPos, target());
    size_t from = mark();
    view_append("a\nb\nc\nd\n");
    EXPECT_EQ(paints_since(from), 1);
    from = mark();
    view_append("e\n");
    view_append("f\n");
    EXPECT_EQ(paints_since(from), 2);
    from = mark();
    view_append("unfinished");
    EXPECT_EQ(paints_since(from), 0);
  });
}

TEST_F(LogViewTest, FullRingScrolledBackKeepsItsLinesInPlace) {
  struct Case {
    long start;
    std::vector<long> after_each;  ///< the position after each new line
  };
  const std::vector<Case> cases = {{200, {199, 198, 197}}, {2, {1, 0, 482, 482}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    TearDown();
    SetUp();
    with_empty_view([&] {
      lines(520);
      scroller().ScrollTo(0, c.start);
      for (long expected : c.after_each) {
        lines(1);
        EXPECT_EQ(scroller().YPos, expected);
      }
      EXPECT_EQ(target(), 482);
    });
  }
}

/// Where the view ends after a replay of `count` lines from `start`, and what its window's
/// bar says once the next ordinary line (the start banner) is in.
struct ReplayEnd {
  long x = 0, y = 0;
  int bar = 0;
  std::string ring;
  uint32_t top = 0, used = 0;
  int16_t line_y = 0;
  bool operator==(const ReplayEnd&) const = default;
};

/// The view's end as it stands now, in the main window `hwnd`.
ReplayEnd replay_end(HWND hwnd) {
  const LogView& view = program().view;
  const TScroller& scroller = *state().main_window->Scroller;
  return {scroller.XPos,
          scroller.YPos,
          GetScrollPos(hwnd, SB_VERT),
          std::string(view.log_ring, kRingSize),
          view.ring_top,
          view.ring_used,
          view.line_y};
}

TEST_F(LogViewTest, AReplayIntoTheHiddenWindowEndsAsItWouldInAShownOne) {
  struct Case {
    int count;
    long start;
  };
  // Before, at and past the full ring; from the top, scrolled back, and near the end.
  const Case cases[] = {{499, 0}, {500, 0}, {501, 0}, {520, 0}, {1203, 0}, {1203, 200}, {700, 2}};
  with_empty_view([&] {
    const HWND hwnd = state().main_window->HWindow;
    auto replay = [&](const Case& c, bool hidden) {
      program().view = LogView();
      scroller().ScrollTo(0, c.start);
      if (hidden)
        ShowWindow(hwnd, SW_HIDE);
      const size_t before = mark();
      for (int i = 0; i < c.count; ++i) {
        const std::string piece = "line " + std::to_string(i) + "\r\n";
        view_append_piece(piece.c_str(), piece.size());
      }
      view_append("banner\r\n");
      const ReplayEnd end = replay_end(hwnd);
      if (hidden) {
        EXPECT_EQ(paints_since(before), 0);
        ShowWindow(hwnd, SW_SHOWNORMAL);
      }
      return end;
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.count) + " lines from " + std::to_string(c.start));
      const ReplayEnd shown = replay(c, false);
      const ReplayEnd hidden = replay(c, true);
      EXPECT_EQ(hidden.y, shown.y);
      EXPECT_EQ(hidden.bar, shown.bar);
      EXPECT_EQ(hidden.bar, hidden.y);
      EXPECT_TRUE(hidden == shown);
    }
  });
}

TEST_F(LogViewTest, LinesPassedWithoutTheirTextsEndAsAppendedOnes) {
  // A window of 400 keeps the end inside the scroller's range of 500; in one of 100 or 73 the
  // end lies past it, and the hidden view runs down to the top and back to the range's end
  // over and over as lines come (a round of 501 lines: the counts from 1,000 to 1,520 end the
  // passed lines at each place of a round, after the rounds have been skipped).
  struct Case {
    int height;
    long start;
    size_t first_passed, last_passed;
  };
  const Case cases[] = {{400, 0, 1, 1},         {400, 0, 5000, 5000},     {400, 200, 5000, 5000},
                        {100, 0, 1000, 1520},   {100, 0, 100003, 100003}, {100, 3, 1003, 1003},
                        {100, 200, 2400, 2400}, {73, 0, 100003, 100003},  {73, 499, 77, 77}};
  for (const Case& c : cases) {
    in_fresh_view(c.height, [&](HWND hwnd) {
      std::vector<std::string> texts;
      for (int i = 0; i < 2000; ++i) texts.push_back("line " + std::to_string(i) + "\r\n");
      auto pieces = [&](size_t count) {
        for (size_t i = 0; i < count; ++i) {
          const std::string& piece = texts[i % texts.size()];
          view_append_piece(piece.c_str(), piece.size());
        }
      };
      auto replay = [&](size_t passed, bool pass) {
        program().view = LogView();
        scroller().ScrollTo(0, c.start);
        ShowWindow(hwnd, SW_HIDE);
        pieces(501);
        if (pass) {
          EXPECT_TRUE(view_lines_unseen());
          EXPECT_EQ(view_pass_lines(passed, true), passed);
        } else {
          pieces(passed);
        }
        pieces(500);
        view_append("banner\r\n");
        const ReplayEnd end = replay_end(hwnd);
        EXPECT_EQ(program().view.line_count, 1 + 1002 + passed);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        return end;
      };
      for (size_t passed = c.first_passed; passed <= c.last_passed; ++passed) {
        SCOPED_TRACE(std::to_string(passed) + " lines from " + std::to_string(c.start) +
                     " in a window of " + std::to_string(c.height));
        const ReplayEnd appended = replay(passed, false);
        const ReplayEnd passed_end = replay(passed, true);
        EXPECT_EQ(passed_end.y, appended.y);
        EXPECT_EQ(passed_end.bar, appended.bar);
        ASSERT_TRUE(passed_end == appended);
      }
    });
  }
}

TEST_F(LogViewTest, AReplayOfAFileOfManyBlocksEndsAsItsLinesAppendedOneByOne) {
  // Some 3 MB of lines: the replay reads them in blocks of 1 MB, counts the lines pushed out of
  // the ring and holds the last ones of a block back for the next one; the hidden view must end
  // where appending every line would have put it, in a window whose end lies inside the
  // scroller's range (400) and in one where it lies past it (100).
  struct Case {
    int height;
    long start;
  };
  const Case cases[] = {{400, 0}, {100, 200}};
  std::string file;
  std::vector<std::string> texts;
  for (int i = 0; file.size() < 3'100'000; ++i) {
    // As the file holds it, and as the text stream gives it, without the CR.
    const std::string text = "line " + std::to_string(i) + " of the log" + std::string(i % 97, '.');
    file += text + "\r\n";
    texts.push_back(text + "\n");
  }
  for (const Case& c : cases) {
    in_fresh_view(c.height, [&](HWND hwnd) {
      auto replay = [&](bool from_file) {
        program().view = LogView();
        scroller().ScrollTo(0, c.start);
        ShowWindow(hwnd, SW_HIDE);
        if (from_file) {
          LogFile& log = state().log_file;
          if (log.state == LogFile::State::Open)
            dos::fclose(log.stream);
          log.state = LogFile::State::None;
          EXPECT_TRUE(pc_->write_file(kLogPath, file));
          EXPECT_EQ(open_log(), 0);
        } else {
          for (const std::string& piece : texts) view_append_piece(piece.c_str(), piece.size());
        }
        view_append("banner\r\n");
        const ReplayEnd end = replay_end(hwnd);
        EXPECT_EQ(program().view.line_count, 1 + texts.size() + 1);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        return end;
      };
      SCOPED_TRACE("from " + std::to_string(c.start) + " in a window of " +
                   std::to_string(c.height));
      const ReplayEnd appended = replay(false);
      const ReplayEnd replayed = replay(true);
      EXPECT_EQ(replayed.y, appended.y);
      EXPECT_EQ(replayed.bar, appended.bar);
      EXPECT_TRUE(replayed == appended);
    });
  }
}

TEST_F(LogViewTest, RestoreAndMaximizeScrollToTheEnd) {
  pc_->at(1000, [] { lines(200); });
  pc_->at(1100, [] { scroller().ScrollTo(0, 0); });
  pc_->at(1200, [this] { pc_->user_maximize(); });
  pc_->at(1300, [] {
    EXPECT_EQ(scroller().YPos, target());
    scroller().ScrollTo(0, 3);
  });
  pc_->at(1400, [this] { pc_->user_restore(); });
  pc_->at(1500, [] { EXPECT_EQ(scroller().YPos, target()); });
  run_until(2000);
}

TEST_F(LogViewTest, PaintDrawsTheLinesInTheBand) {
  struct Case {
    bool maximized;
    int last_y;  ///< the lowest line drawn: the band is 400 high, or the screen's 480
  };
  for (const Case c : {Case{false, 390}, Case{true, 480}}) {
    SCOPED_TRACE(c.maximized);
    TearDown();
    SetUp();
    if (c.maximized)
      pc_->at(700, [this] { pc_->user_maximize(); });
    with_empty_view([&] {
      lines(100);
      view_append("pending");
      scroller().ScrollTo(0, 0);
      const size_t from = mark();
      InvalidateRect(state().main_window->HWindow, nullptr, FALSE);
      UpdateWindow(state().main_window->HWindow);
      const std::vector<Drawn> drawn = drawn_since(from);
      ASSERT_FALSE(drawn.empty());
      EXPECT_EQ(drawn.back().y, 1500);  // the unfinished line, below the last stored one
      EXPECT_EQ(drawn.back().text, "\"pending\"");
      ASSERT_GE(drawn.size(), 2u);
      EXPECT_EQ(drawn[drawn.size() - 2].y, c.last_y);
      for (size_t i = 0; i + 1 < drawn.size(); ++i) EXPECT_EQ(drawn[i].y, static_cast<int>(15 * i));
    });
  }
}

TEST_F(LogViewTest, UnfinishedTextIsDrawnAtTheNextLine) {
  with_empty_view([&] {
    lines(2);
    size_t from = mark();
    view_append("");
    EXPECT_TRUE(drawn_since(from).empty());
    view_append("abc");
    std::vector<Drawn> drawn = drawn_since(from);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].y, 30);
    EXPECT_EQ(drawn[0].text, "\"abc\"");
  });
}

}  // namespace
