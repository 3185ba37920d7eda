// What the on-screen log keeps: a ring of the last 500 completed lines and the unfinished one.
#pragma once

#include <cstdint>

constexpr uint32_t kRingSize = 50000;  ///< 500 slots of 100 characters, no terminators
constexpr int kSlotSize = 100;

struct LogView {
  char log_ring[kRingSize] = {};
  uint32_t ring_size = kRingSize;
  uint32_t ring_used = 0;  ///< bytes holding lines: a multiple of 100
  uint32_t ring_top = 0;   ///< byte offset of the oldest stored line
  uint32_t ring_tail = 0;  ///< byte offset that receives the next completed line
  char pending_line[kSlotSize + 1] = {};
  int16_t line_y = 0;       ///< content y in pixels of the next line to be drawn
  uint64_t line_count = 1;  ///< 1 + the lines completed since start; never wraps
  /// The view moved while its window was hidden (the replay at start): the window's bar is
  /// told the position at the next ordinary append.
  bool bar_behind = false;
};
