// The screen model's cells: what an erase blanks and where a text lands, for rectangles and
// places that cut cells, lie partly or wholly off the screen, or reach the ends of an int.
#include "platform/windowing/text_screen.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kFontWidth = 8;
constexpr int kFontHeight = 10;
constexpr int kCols = 5;
constexpr int kRows = 3;

/// True when the pixels [from, to) overlap cell `cell` of the cells of `size` pixels.
bool overlaps(int64_t from, int64_t to, int64_t cell, int64_t size) {
  return from < (cell + 1) * size && cell * size < to;
}

windowing::TextScreen screen_of(char fill) {
  windowing::TextScreen screen;
  screen.own_metrics().font_width = kFontWidth;
  screen.own_metrics().font_height = kFontHeight;
  screen.resize(kCols * kFontWidth - 3, kRows * kFontHeight - 4);  // the last cells cut
  const std::string row(kCols, fill);
  for (int r = 0; r < kRows; ++r) screen.draw_text(0, r * kFontHeight, row.c_str(), kCols, nullptr);
  return screen;
}

const RECT kRects[] = {
    {9, 5, 17, 15},                     // cuts cells on every side
    {8, 10, 16, 20},                    // exactly one cell
    {16, 10, 16, 20},                   // no width
    {-20, -20, 1, 1},                   // from off the screen into the first cell
    {-20, -20, 0, 0},                   // ends where the screen begins
    {30, 25, 500, 500},                 // out past the last cells
    {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
    {INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX},
    {20, 5, 10, 25},                    // right before left
};

TEST(TextScreen, AnEraseBlanksEveryCellTheRectangleOverlaps) {
  for (const RECT& r : kRects) {
    windowing::TextScreen screen = screen_of('x');
    screen.erase(r);
    ASSERT_EQ(screen.rows().size(), static_cast<size_t>(kRows));
    for (int row = 0; row < kRows; ++row) {
      std::string want(kCols, 'x');
      for (int col = 0; col < kCols; ++col)
        if (overlaps(r.left, r.right, col, kFontWidth) &&
            overlaps(r.top, r.bottom, row, kFontHeight))
          want[static_cast<size_t>(col)] = ' ';
      EXPECT_EQ(screen.rows()[static_cast<size_t>(row)], want)
          << "row " << row << " of the erase " << r.left << "," << r.top << "," << r.right
          << "," << r.bottom;
    }
  }
}

struct DrawCase {
  int x, y;
  const char* text;
  const RECT* clip;
  std::vector<std::string> rows;
};

const RECT kMiddle = {9, 0, 25, 30};  // overlaps cells 1 to 3
const RECT kBelow = {0, 10, 40, 30};  // overlaps rows 1 and 2

TEST(TextScreen, ATextLandsInTheCellsAtItsPlaceThatTheClipOverlaps) {
  const DrawCase cases[] = {
      {0, 0, "abc", nullptr, {"abc..", ".....", "....."}},
      {5, 12, "abc", nullptr, {".....", "abc..", "....."}},   // a place inside a cell
      {-16, 0, "abcdef", nullptr, {"cdef.", ".....", "....."}},
      {24, 20, "abcdef", nullptr, {".....", ".....", "...ab"}},
      {0, -1, "abc", nullptr, {".....", ".....", "....."}},  // the row above the screen
      {0, 9, "abc", nullptr, {"abc..", ".....", "....."}},
      {0, 30, "abc", nullptr, {".....", ".....", "....."}},
      {0, 0, "abcde", &kMiddle, {".bcd.", ".....", "....."}},
      {0, 0, "abcde", &kBelow, {".....", ".....", "....."}},
      {0, 5, "abcde", &kBelow, {"abcde", ".....", "....."}},  // the text's height reaches it
      {INT_MAX, 0, "abc", nullptr, {".....", ".....", "....."}},
      {INT_MIN, 0, "abc", nullptr, {".....", ".....", "....."}},
      {0, INT_MAX, "abc", &kBelow, {".....", ".....", "....."}},
      {8, 0, "", nullptr, {".....", ".....", "....."}},
  };
  for (const DrawCase& c : cases) {
    windowing::TextScreen screen = screen_of('.');
    screen.draw_text(c.x, c.y, c.text, static_cast<int>(std::string(c.text).size()), c.clip);
    EXPECT_EQ(screen.rows(), c.rows) << "\"" << c.text << "\" at " << c.x << "," << c.y;
  }
}

}  // namespace
