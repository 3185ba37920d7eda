// Finding the line ends of a block of text at memory speed, for the log's replay.
#pragma once

#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/// Calls `visit` with the offset of every line end in block[0, size), in order. Sixteen bytes
/// a step where the processor has the instructions for it: the lines of a log are short, and a
/// call to memchr for each one cost more than the search.
template <typename Visit>
void for_each_line_end(const char* block, size_t size, Visit visit) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    while (mask != 0) {
      visit(i + static_cast<size_t>(std::countr_zero(mask)));
      mask &= mask - 1;
    }
  }
#endif
  for (; i < size; ++i) {
    if (block[i] == '\n')
      visit(i);
  }
}

/// The offset of the `n`th line end from the end of block[0, size) (1: the last one), or
/// `size` when the block has fewer (or n is 0).
size_t nth_last_line_end(const char* block, size_t size, size_t n);

/// The number of line ends in block[0, size), which ends in a line end, when each of its lines
/// has fewer than `longest` characters before its line end and no NUL byte is in the block;
/// 0 otherwise. One pass, 64 bytes a step where the processor has the instructions for it.
size_t count_short_lines(const char* block, size_t size, size_t longest);
