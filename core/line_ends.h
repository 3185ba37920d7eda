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

/// The offset of the last line end in block[0, size), or `size` when there is none.
inline size_t last_line_end(const char* block, size_t size) {
  for (size_t i = size; i > 0; --i) {
    if (block[i - 1] == '\n')
      return i - 1;
  }
  return size;
}
