// Counting and finding line ends of a block of text at memory speed, for the log's replay.
#include "core/line_ends.h"

#include <cstdint>

#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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
  if (n == 0)
    return size;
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
    // Here is the line end: the nth of the marks, counted from the highest.
    for (; mask != 0; mask &= ~(0x80000000u >> std::countl_zero(mask))) {
      if (--n == 0)
        return i - 16 + 31 - static_cast<size_t>(std::countl_zero(mask));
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

namespace {

/// The offset of the last line end before `at`, looked for at most `longest` bytes back; when
/// there is none there, the offset just before that stretch (-1 at most), which is as far from
/// `at` or further than a line end could be for the line to be short.
int64_t line_end_before(const char* block, size_t at, size_t longest) {
  const size_t lowest = at > longest ? at - longest : 0;
  for (size_t j = at; j > lowest; --j) {
    if (block[j - 1] == '\n')
      return static_cast<int64_t>(j) - 1;
  }
  return static_cast<int64_t>(lowest) - 1;
}

#if defined(__SSE2__)
/// Whether the line through the 64 bytes at `at`, none of them a line end, is short: has fewer
/// than `longest` characters before its line end.
bool line_through_is_short(const char* block, size_t size, size_t at, size_t longest) {
  const int64_t before = line_end_before(block, at, longest);
  size_t after = at + 64;
  while (after < size && block[after] != '\n' && after - static_cast<size_t>(before + 1) < longest)
    ++after;
  return after == size || static_cast<int64_t>(after) - before <= static_cast<int64_t>(longest);
}
#endif

/// What the steps of 64 bytes found, from the block's start up to `at`.
struct Counted {
  size_t lines = 0;
  size_t at = 0;
  bool short_lines = true;
  bool nul = false;
};

#if defined(__SSE2__)
/// The steps of 64 bytes of count_short_lines, for a `longest` of 127 or more: a line of
/// `longest` characters or more then holds 64 bytes at a multiple of 64 without a line end, so
/// only such 64 bytes need a look at their line's length.
Counted count_in_steps(const char* block, size_t size, size_t longest) {
  Counted counted;
  size_t& i = counted.at;
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  __m128i least = _mm_set1_epi8(-1);
  while (i + 64 <= size && counted.short_lines) {
    // Each byte of `counts` counts the line ends of its lane: at most 4 a step, 252 in 63.
    __m128i counts = zero;
    for (int step = 0; step < 63 && i + 64 <= size; ++step, i += 64) {
      const __m128i* at = reinterpret_cast<const __m128i*>(block + i);
      const __m128i a = _mm_loadu_si128(at), b = _mm_loadu_si128(at + 1);
      const __m128i c = _mm_loadu_si128(at + 2), d = _mm_loadu_si128(at + 3);
      const __m128i ends = _mm_add_epi8(_mm_add_epi8(_mm_cmpeq_epi8(a, lf), _mm_cmpeq_epi8(b, lf)),
                                        _mm_add_epi8(_mm_cmpeq_epi8(c, lf), _mm_cmpeq_epi8(d, lf)));
      counts = _mm_sub_epi8(counts, ends);
      least = _mm_min_epu8(least, _mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, d)));
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(ends, zero)) == 0xFFFF &&
          !line_through_is_short(block, size, i, longest)) {
        counted.short_lines = false;
        break;
      }
    }
    const __m128i sums = _mm_sad_epu8(counts, zero);
    counted.lines += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
                     static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
  counted.nul = _mm_movemask_epi8(_mm_cmpeq_epi8(least, zero)) != 0;
  return counted;
}

#if defined(__GNUC__)
/// As count_in_steps, with the 32-byte registers of processors that have them: half the
/// instructions for a pass that the replay of a large log makes over nearly all of it.
[[gnu::target("avx2")]] Counted count_in_steps_avx2(const char* block, size_t size,
                                                    size_t longest) {
  Counted counted;
  size_t& i = counted.at;
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i zero = _mm256_setzero_si256();
  __m256i least = _mm256_set1_epi8(-1);
  while (i + 64 <= size && counted.short_lines) {
    // Each byte of `counts` counts the line ends of its lane: at most 2 a step, 254 in 127.
    __m256i counts = zero;
    for (int step = 0; step < 127 && i + 64 <= size; ++step, i += 64) {
      const __m256i* at = reinterpret_cast<const __m256i*>(block + i);
      const __m256i a = _mm256_loadu_si256(at), b = _mm256_loadu_si256(at + 1);
      const __m256i ends = _mm256_add_epi8(_mm256_cmpeq_epi8(a, lf), _mm256_cmpeq_epi8(b, lf));
      counts = _mm256_sub_epi8(counts, ends);
      least = _mm256_min_epu8(least, _mm256_min_epu8(a, b));
      // A lane with a line end has its top bit set.
      if (_mm256_movemask_epi8(ends) == 0 && !line_through_is_short(block, size, i, longest)) {
        counted.short_lines = false;
        break;
      }
    }
    const __m256i sums = _mm256_sad_epu8(counts, zero);
    const __m128i halves =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    counted.lines += static_cast<size_t>(_mm_cvtsi128_si32(halves)) +
                     static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
  }
  counted.nul = _mm256_movemask_epi8(_mm256_cmpeq_epi8(least, zero)) != 0;
  return counted;
}

bool has_avx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}
#endif
#endif

}  // namespace

size_t count_short_lines(const char* block, size_t size, size_t longest) {
  Counted counted;
#if defined(__SSE2__)
  if (longest >= 127) {
#if defined(__GNUC__)
    counted = has_avx2() ? count_in_steps_avx2(block, size, longest)
                         : count_in_steps(block, size, longest);
#else
    counted = count_in_steps(block, size, longest);
#endif
  }
#endif
  size_t i = counted.at;
  size_t lines = counted.lines;
  bool short_lines = counted.short_lines;
  bool nul = counted.nul;
  // The rest, byte by byte, from the last line end before it.
  int64_t last_end = line_end_before(block, i, longest);
  for (; i < size && short_lines; ++i) {
    if (block[i] == '\0')
      nul = true;
    if (block[i] != '\n')
      continue;
    short_lines = static_cast<int64_t>(i) - last_end <= static_cast<int64_t>(longest);
    last_end = static_cast<int64_t>(i);
    ++lines;
  }
  return short_lines && !nul ? lines : 0;
}
