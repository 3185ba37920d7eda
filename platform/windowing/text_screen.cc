// The text cells of the main window's client area.
#include "platform/windowing/text_screen.h"

#include <algorithm>

namespace windowing {
namespace {

// Turns pixel coordinates into cells by dividing by the font's size, which must not be zero, and
// keeps one string per row. Rows exist only after resize(); after clear() drawing has no effect
// until the next one. Division rounds down, also below zero, so that a pixel just left of or above
// the area falls in cell -1 and not in cell 0.
int floor_div(int a, int b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

void TextScreen::resize(int width, int height) {
  int fw = metrics_.font_width, fh = metrics_.font_height;
  // Rounded up, so a partly visible last row counts: height 100 with a font height of 16 gives 7
  // rows.
  size_t rows = static_cast<size_t>((height + fh - 1) / fh);
  size_t cols = static_cast<size_t>((width + fw - 1) / fw);
  rows_.resize(rows);
  for (std::string& row : rows_) row.resize(cols, ' ');
}

void TextScreen::erase(const RECT& r) {
  int fw = metrics_.font_width, fh = metrics_.font_height;
  for (int row = std::max(0, floor_div(r.top, fh)); row < static_cast<int>(rows_.size()); ++row) {
    // A cell goes blank as soon as the rectangle touches it: top 20 and bottom 33 with height 16
    // clear rows 1 and 2.
    if (row * fh >= r.bottom)
      break;
    std::string& line = rows_[static_cast<size_t>(row)];
    for (int col = std::max(0, floor_div(r.left, fw)); col < static_cast<int>(line.size()); ++col) {
      if (col * fw >= r.right)
        break;
      line[static_cast<size_t>(col)] = ' ';
    }
  }
}

void TextScreen::draw_text(int x, int y, const char* text, int count, const RECT* clip) {
  int fw = metrics_.font_width, fh = metrics_.font_height;
  if (clip && (y + fh <= clip->top || y >= clip->bottom))
    return;
  int row = floor_div(y, fh);
  if (row < 0 || row >= static_cast<int>(rows_.size()))
    return;
  std::string& line = rows_[static_cast<size_t>(row)];
  int first = floor_div(x, fw);
  for (int i = 0; i < count; ++i) {
    int col = first + i;
    // Characters left of the area are skipped but still take their place: x = -10 with width 8
    // starts at column -2, so the third character lands in column 0.
    if (col < 0)
      continue;
    if (col >= static_cast<int>(line.size()))
      break;
    // A cell that the clip covers only in part is drawn whole.
    if (clip && ((col + 1) * fw <= clip->left || col * fw >= clip->right))
      continue;
    line[static_cast<size_t>(col)] = text[i];
  }
}

void TextScreen::scroll(int dx, int dy) {
  int rows = static_cast<int>(rows_.size());
  // Division cuts toward zero: a move of less than one cell changes nothing, and the remainder is
  // not carried over to the next call.
  int shift_rows = dy / metrics_.font_height;
  int shift_cols = dx / metrics_.font_width;
  if (shift_rows == 0 && shift_cols == 0)
    return;
  // Built apart from `rows_`, so that no row is overwritten before it has been read.
  std::vector<std::string> moved(rows_.size());
  for (int r = 0; r < rows; ++r) {
    std::string& out = moved[static_cast<size_t>(r)];
    out.assign(rows_[static_cast<size_t>(r)].size(), ' ');
    int from = r - shift_rows;
    if (from < 0 || from >= rows)
      continue;
    const std::string& in = rows_[static_cast<size_t>(from)];
    for (int c = 0; c < static_cast<int>(out.size()); ++c) {
      int src = c - shift_cols;
      if (src >= 0 && src < static_cast<int>(in.size()))
        out[static_cast<size_t>(c)] = in[src];
    }
  }
  rows_.swap(moved);
}

}  // namespace windowing
