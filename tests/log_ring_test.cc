// The log view's ring of completed lines and its unfinished line, with no window to draw on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/log_file.h"
#include "log/log_view.h"
#include "core/program.h"

namespace {

std::string padded(const std::string& text) {
  return text + std::string(100 - text.size(), ' ');
}

/// The stored lines, oldest first.
std::vector<std::string> stored_lines() {
  const LogView& view = program().view;
  std::vector<std::string> lines;
  uint32_t position = view.ring_top;
  for (uint32_t left = view.ring_used; left != 0; left -= kSlotSize) {
    lines.emplace_back(view.log_ring + position, kSlotSize);
    position = (position + kSlotSize) % kRingSize;
  }
  return lines;
}

class LogRing : public ::testing::Test {
 protected:
  void SetUp() override { begin_program(); }
  void TearDown() override { end_program(); }
};

struct AppendCase {
  const char* name;
  std::vector<std::string> texts;  ///< handed to view_append one after the other
  std::vector<std::string> lines;  ///< the stored lines then, before padding
  std::string pending;
};

class LogRingAppend : public LogRing, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(LogRingAppend, StoresLinesAndKeepsTheUnfinishedOne) {
  for (const std::string& text : GetParam().texts) view_append(text.c_str());
  std::vector<std::string> expected;
  for (const std::string& line : GetParam().lines) expected.push_back(padded(line));
  EXPECT_EQ(stored_lines(), expected);
  EXPECT_EQ(std::string(program().view.pending_line), GetParam().pending);
  EXPECT_EQ(program().view.line_count, 1 + GetParam().lines.size());
}

const std::string k100(100, 'x');
const std::string k250 = std::string(100, 'a') + std::string(150, 'b');

INSTANTIATE_TEST_SUITE_P(
    Texts, LogRingAppend,
    ::testing::Values(
        AppendCase{"Empty", {""}, {}, ""},
        AppendCase{"JoinedAcrossCalls", {"abc", "def\n"}, {"abcdef"}, ""},
        AppendCase{"UnfinishedOnly", {"abc"}, {}, "abc"},
        AppendCase{"OneLineEnd", {"\n"}, {""}, ""},
        AppendCase{"TwoLineEnds", {"\n\n"}, {"", ""}, ""},
        AppendCase{"ManyLinesInOneText", {"a\nb\nc"}, {"a", "b"}, "c"},
        AppendCase{"Exactly100", {k100 + "\n"}, {k100}, ""},
        AppendCase{"Cut250To100", {k250 + "\n"}, {std::string(100, 'a')}, ""},
        AppendCase{"RestOfAFullLineDropped", {k100, std::string(30, 'y') + "\n"}, {k100}, ""},
        AppendCase{"FullPendingStaysFull", {k100, "zz"}, {}, k100},
        // A replayed file line of 150 characters arrives as 131 and 19.
        AppendCase{"ReplayPieces",
                   {std::string(131, 'p'), std::string(19, 'q') + "\n"},
                   {std::string(100, 'p')},
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogRing, FullRingDropsTheOldestAndWrapsAround) {
  LogView& view = program().view;
  for (int i = 0; i < 499; ++i) view_append(("line " + std::to_string(i) + "\n").c_str());
  EXPECT_EQ(view.ring_used, 49900u);
  EXPECT_EQ(view.ring_tail, 49900u);
  view_append("line 499\n");  // the 500th
  EXPECT_EQ(view.ring_used, kRingSize);
  EXPECT_EQ(view.ring_top, 0u);
  EXPECT_EQ(view.ring_tail, 0u);

  view_append("line 500\n");  // the 501st drops line 0
  EXPECT_EQ(view.ring_used, kRingSize);
  EXPECT_EQ(view.ring_top, 100u);
  EXPECT_EQ(view.ring_tail, 100u);
  std::vector<std::string> lines = stored_lines();
  EXPECT_EQ(lines.front(), padded("line 1"));
  EXPECT_EQ(lines.back(), padded("line 500"));

  for (int i = 501; i < 999; ++i) view_append(("line " + std::to_string(i) + "\n").c_str());
  EXPECT_EQ(view.ring_top, 49900u);
  EXPECT_EQ(view.ring_tail, 49900u);
  view_append("line 999\n");
  EXPECT_EQ(view.ring_top, 0u);
  EXPECT_EQ(view.ring_tail, 0u);
  lines = stored_lines();
  EXPECT_EQ(lines.front(), padded("line 500"));
  EXPECT_EQ(lines.back(), padded("line 999"));
  EXPECT_EQ(view.line_count, 1001u);
}

TEST_F(LogRing, LinesBeforeTheWindowExistsKeepTheirPlace) {
  // With no window nothing is drawn, yet each line still takes its nominal height, so that the
  // layout matches once the window is there.
  view_append("one\ntwo\n");
  EXPECT_EQ(program().view.line_y, 2 * state().line_height);
  view_append(std::string(600, '\n').c_str());
  EXPECT_EQ(program().view.line_y, 500 * state().line_height);
}

// log_message formats in full: nothing is cut, and an argument is copied literally.
TEST_F(LogRing, MessageTakesArgumentsLiterally) {
  log_message("Closing Window: %s\n", "100%s %d done %%");
  log_message("%d%% at %s", -32768, "end");
  ASSERT_EQ(stored_lines().size(), 1u);
  EXPECT_EQ(stored_lines()[0], padded("Closing Window: 100%s %d done %%"));
  EXPECT_EQ(std::string(program().view.pending_line), "-32768% at end");
}

TEST_F(LogRing, MessageWithNullOrStrayConversion) {
  // Built at run time, as the compiler rejects both in a literal call.
  const std::string format = std::string("a %s b ") + "%";
  const std::vector<const char*> missing = {nullptr};
  log_message(format.c_str(), missing[0]);
  EXPECT_EQ(std::string(program().view.pending_line), "a (null) b %");
}

TEST_F(LogRing, MessageLongerThanAnyBufferArrivesWhole) {
  // A title of many kilobytes passes the routing buffer in pieces; the view joins them into one
  // line and keeps its first 100 characters, and the next line starts afresh.
  std::string title(5000, 't');
  title.replace(1000, 3, "MID");
  log_message("Terminating Application: %s\n", title.c_str());
  log_message("next\n");
  const std::vector<std::string> lines = stored_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], ("Terminating Application: " + title).substr(0, 100));
  EXPECT_EQ(lines[1], padded("next"));
}

}  // namespace
