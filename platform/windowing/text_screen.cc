// The text cells of the main window's client area.
#include "platform/windowing/text_screen.h"

#include <algorithm>
#include <cstdint>

namespace windowing {
namespace {

// In 64 bits: a rectangle or a position near the ends of an int must not overflow.
int64_t floor_div(int64_t a, int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
int64_t ceil_div(int64_t a, int64_t b) {
  return -floor_div(-a, b);
}

/// The cells of a row of `size` that the pixels [from, to) overlap.
struct Cells {
  int64_t first, end;
};
Cells cells_of(int64_t from, int64_t to, int64_t cell, size_t size) {
  return Cells{std::max<int64_t>(0, floor_div(from, cell)),
               std::min(static_cast<int64_t>(size), ceil_div(to, cell))};
}

}  // namespace

void TextScreen::resize(int width, int height) {
  int fw = metrics_.font_width, fh = metrics_.font_height;
  size_t rows = static_cast<size_t>((height + fh - 1) / fh);
  size_t cols = static_cast<size_t>((width + fw - 1) / fw);
  rows_.resize(rows);
  for (std::string& row : rows_) row.resize(cols, ' ');
}

// A cell is blanked when the rectangle overlaps it.
void TextScreen::erase(const RECT& r) {
  const Cells rows = cells_of(r.top, r.bottom, metrics_.font_height, rows_.size());
  for (int64_t row = rows.first; row < rows.end; ++row) {
    std::string& line = rows_[static_cast<size_t>(row)];
    const Cells cols = cells_of(r.left, r.right, metrics_.font_width, line.size());
    if (cols.first < cols.end)
      std::fill(line.begin() + cols.first, line.begin() + cols.end, ' ');
  }
}

// Each character goes into the cell at its place when the clip overlaps that cell.
void TextScreen::draw_text(int x, int y, const char* text, int count, const RECT* clip) {
  const int64_t fw = metrics_.font_width, fh = metrics_.font_height;
  if (clip && (y + fh <= clip->top || y >= clip->bottom))
    return;
  const int64_t row = floor_div(y, fh);
  if (row < 0 || row >= static_cast<int64_t>(rows_.size()) || count <= 0)
    return;
  std::string& line = rows_[static_cast<size_t>(row)];
  const int64_t first = floor_div(x, fw);
  Cells cols = cells_of(first * fw, (first + count) * fw, fw, line.size());
  if (clip) {
    const Cells shown = cells_of(clip->left, clip->right, fw, line.size());
    cols = Cells{std::max(cols.first, shown.first), std::min(cols.end, shown.end)};
  }
  if (cols.first < cols.end)
    std::copy(text + (cols.first - first), text + (cols.end - first), line.begin() + cols.first);
}

void TextScreen::scroll(int dx, int dy) {
  int rows = static_cast<int>(rows_.size());
  int shift_rows = dy / metrics_.font_height;
  int shift_cols = dx / metrics_.font_width;
  if (shift_rows == 0 && shift_cols == 0)
    return;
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
