// The small screen model: the main window's client area as text cells of the font's size.
#pragma once

#include <string>
#include <vector>

#include "platform/windowing/drivers.h"

namespace windowing {

/// A screen that keeps what is drawn as one text row per font height, one cell per font width.
/// What falls outside the cells is lost; erasing and scrolling leave blank cells.
class TextScreen : public ScreenDriver {
 public:
  Metrics& own_metrics() { return metrics_; }
  const Metrics& metrics() const override { return metrics_; }
  void clear() override {
    cells_.clear();
    width_ = height_ = 0;
  }
  void resize(int width, int height) override;
  void erase(const RECT& rect) override;
  void draw_text(int x, int y, const char* text, int count, const RECT* clip) override;
  void scroll(int dx, int dy) override;
  /// The rows as they stand, each at its full width.
  std::vector<std::string> rows() const;

 private:
  char* row(size_t index) { return cells_.data() + index * width_; }

  Metrics metrics_;
  // The cells row after row in one block, so that a new size or a scroll costs no allocation
  // a row: the block of the size before is kept for the next.
  size_t width_ = 0, height_ = 0;
  std::string cells_;
  std::string spare_;
};

}  // namespace windowing
