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
  if (rows == height_ && cols == width_)
    return;
  // What was drawn stays in the cells that are still there; new cells are blank.
  spare_.assign(rows * cols, ' ');
  const size_t kept_cols = std::min(cols, width_);
  for (size_t r = 0; r < std::min(rows, height_); ++r)
    std::copy_n(cells_.data() + r * width_, kept_cols, spare_.data() + r * cols);
  cells_.swap(spare_);
  width_ = cols;
  height_ = rows;
}

std::vector<std::string> TextScreen::rows() const {
  std::vector<std::string> rows;
  rows.reserve(height_);
  for (size_t r = 0; r < height_; ++r) rows.emplace_back(cells_, r * width_, width_);
  return rows;
}

// A cell is blanked when the rectangle overlaps it.
void TextScreen::erase(const RECT& r) {
  const Cells rows = cells_of(r.top, r.bottom, metrics_.font_height, height_);
  const Cells cols = cells_of(r.left, r.right, metrics_.font_width, width_);
  if (cols.first >= cols.end)
    return;
  for (int64_t at = rows.first; at < rows.end; ++at) {
    char* line = row(static_cast<size_t>(at));
    std::fill(line + cols.first, line + cols.end, ' ');
  }
}

// Each character goes into the cell at its place when the clip overlaps that cell.
void TextScreen::draw_text(int x, int y, const char* text, int count, const RECT* clip) {
  const int64_t fw = metrics_.font_width, fh = metrics_.font_height;
  if (clip && (y + fh <= clip->top || y >= clip->bottom))
    return;
  const int64_t at = floor_div(y, fh);
  if (at < 0 || at >= static_cast<int64_t>(height_) || count <= 0)
    return;
  char* line = row(static_cast<size_t>(at));
  const int64_t first = floor_div(x, fw);
  Cells cols = cells_of(first * fw, (first + count) * fw, fw, width_);
  if (clip) {
    const Cells shown = cells_of(clip->left, clip->right, fw, width_);
    cols = Cells{std::max(cols.first, shown.first), std::min(cols.end, shown.end)};
  }
  if (cols.first < cols.end)
    std::copy(text + (cols.first - first), text + (cols.end - first), line + cols.first);
}

void TextScreen::scroll(int dx, int dy) {
  int rows = static_cast<int>(height_);
  int cols = static_cast<int>(width_);
  int shift_rows = dy / metrics_.font_height;
  int shift_cols = dx / metrics_.font_width;
  if (shift_rows == 0 && shift_cols == 0)
    return;
  spare_.assign(cells_.size(), ' ');
  for (int r = 0; r < rows; ++r) {
    int from = r - shift_rows;
    if (from < 0 || from >= rows)
      continue;
    const char* in = cells_.data() + static_cast<size_t>(from) * width_;
    char* out = spare_.data() + static_cast<size_t>(r) * width_;
    for (int c = 0; c < cols; ++c) {
      int src = c - shift_cols;
      if (src >= 0 && src < cols)
        out[c] = in[src];
    }
  }
  cells_.swap(spare_);
}

}  // namespace windowing
