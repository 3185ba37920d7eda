// Counting and finding line ends of a block of text at memory speed, for the log's replay.
#include "core/line_ends.h"

#include <cstdint>

namespace {

#if defined(__SSE2__)
/// The number of bits set in a 16-bit mask; without the instruction for it, as the x86-64
/// baseline and i686 have none.
unsigned bits_set(unsigned mask) {
  mask = mask - ((mask >> 1) & 0x5555u);
  mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
  mask = (mask + (mask >> 4)) & 0x0F0Fu;
  return (mask + (mask >> 8)) & 0x1Fu;
}

/// The marks of the bytes of `bytes` equal to `c`, one bit a byte.
unsigned marks(__m128i bytes, __m128i c) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, c)));
}
#endif

}  // namespace

size_t nth_last_line_end(const char* block, size_t size, size_t n) {
  size_t i = size;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i >= 16; i -= 16) {
    unsigned mask = marks(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i - 16)), lf);
    const unsigned here = bits_set(mask);
    if (here < n) {
      n -= here;
      continue;
    }
    for (;;) {
      const unsigned top = 31u - static_cast<unsigned>(std::countl_zero(mask));
      if (--n == 0)
        return i - 16 + top;
      mask &= ~(1u << top);
    }
  }
#endif
  while (i > 0) {
    --i;
    if (block[i] == '\n' && --n == 0)
      return i;
  }
  return size;
}

size_t count_short_lines(const char* block, size_t size, size_t longest) {
  size_t lines = 0;
  size_t i = 0;
  // The first line starts at 0, as if a line end stood at -1.
  int64_t last_end = -1;
  bool short_lines = true;
  bool nul = false;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  __m128i least = _mm_set1_epi8(-1);
  while (i + 64 <= size) {
    // Each byte of `counts` counts the line ends of its lane: at most 4 a step, 252 in 63.
    __m128i counts = zero;
    for (int step = 0; step < 63 && i + 64 <= size; ++step, i += 64) {
      const __m128i* at = reinterpret_cast<const __m128i*>(block + i);
      const __m128i a = _mm_loadu_si128(at), b = _mm_loadu_si128(at + 1);
      const __m128i c = _mm_loadu_si128(at + 2), d = _mm_loadu_si128(at + 3);
      const __m128i ends_a = _mm_cmpeq_epi8(a, lf), ends_b = _mm_cmpeq_epi8(b, lf);
      const __m128i ends_c = _mm_cmpeq_epi8(c, lf), ends_d = _mm_cmpeq_epi8(d, lf);
      counts = _mm_sub_epi8(
          counts, _mm_add_epi8(_mm_add_epi8(ends_a, ends_b), _mm_add_epi8(ends_c, ends_d)));
      least = _mm_min_epu8(least, _mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, d)));
      const uint64_t ends =
          static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(ends_a))) |
          static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(ends_b))) << 16 |
          static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(ends_c))) << 32 |
          static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(ends_d))) << 48;
      if (ends == 0)
        continue;  // the line goes on: its length is seen at its end
      // Only the first line end of the 64 bytes can end a line of 64 or more characters.
      const int64_t first = static_cast<int64_t>(i) + std::countr_zero(ends);
      short_lines = short_lines && first - last_end <= static_cast<int64_t>(longest);
      last_end = static_cast<int64_t>(i) + 63 - std::countl_zero(ends);
    }
    const __m128i sums = _mm_sad_epu8(counts, zero);
    lines += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
  nul = _mm_movemask_epi8(_mm_cmpeq_epi8(least, zero)) != 0;
#endif
  for (; i < size; ++i) {
    if (block[i] == '\0')
      nul = true;
    if (block[i] != '\n')
      continue;
    short_lines =
        short_lines && static_cast<int64_t>(i) - last_end <= static_cast<int64_t>(longest);
    last_end = static_cast<int64_t>(i);
    ++lines;
  }
  return short_lines && !nul ? lines : 0;
}
