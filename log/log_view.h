// The on-screen log: a ring of the last 500 completed lines, drawn as they complete.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win.h"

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
};

/// Adds a text of any length, with any number of line ends, to the log. Returns 0.
int view_append(const char* text);
/// As view_append, for a text of `length` characters without NUL bytes whose only line end, if
/// any, is its last character: a piece of the file as the replay reads it. Returns 0.
int view_append_piece(const char* text, size_t length);
/// Brings the end of the log into view. Returns 0.
int scroll_to_end();
/// Draws `length` characters at content position (x, y) at once; returns their extent
/// (width in the low word, height in the high word).
DWORD view_draw(const char* text, int length, int x, int y);
