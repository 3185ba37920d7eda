// Counting and finding line ends in a block, against the plain byte-by-byte reading of the
// same block: line lengths around the limit, NUL bytes anywhere, blocks of every size.
#include "core/line_ends.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

constexpr size_t kLongest = 130;

size_t counted_bytewise(const std::string& block, size_t longest) {
  size_t lines = 0;
  size_t start = 0;
  bool fits = true;
  bool nul = false;
  for (size_t i = 0; i < block.size(); ++i) {
    nul = nul || block[i] == '\0';
    if (block[i] != '\n')
      continue;
    fits = fits && i - start < longest;
    start = i + 1;
    ++lines;
  }
  return fits && !nul ? lines : 0;
}

size_t nth_last_bytewise(const std::string& block, size_t n) {
  for (size_t i = block.size(); i > 0; --i) {
    if (block[i - 1] == '\n' && --n == 0)
      return i - 1;
  }
  return block.size();
}

/// Lines whose lengths lie near `typical`, a NUL byte now and then when `nuls`.
std::string random_lines(std::mt19937& random, size_t bytes, size_t typical, bool nuls) {
  std::uniform_int_distribution<size_t> length(typical > 3 ? typical - 3 : 0, typical + 3);
  std::uniform_int_distribution<int> rare(0, 999);
  std::string block;
  while (block.size() < bytes) {
    std::string line(length(random), 'x');
    if (nuls && !line.empty() && rare(random) == 0)
      line[static_cast<size_t>(rare(random)) % line.size()] = '\0';
    block += line + '\n';
  }
  return block;
}

void expect_as_bytewise(const std::string& block) {
  for (size_t longest : {kLongest, size_t{127}, size_t{125}, size_t{20}})
    EXPECT_EQ(count_short_lines(block.data(), block.size(), longest),
              counted_bytewise(block, longest))
        << "lines shorter than " << longest;
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{17}, size_t{502}, size_t{5000}})
    EXPECT_EQ(nth_last_line_end(block.data(), block.size(), n), nth_last_bytewise(block, n))
        << "n = " << n;
}

TEST(LineEnds, RandomBlocksCountAsByteByByte) {
  std::mt19937 random(20270102);
  // Line lengths around 64 (where a line can fill a whole step) and the limit of 130.
  for (size_t typical : {0, 1, 35, 63, 64, 65, 127, 129, 130, 131, 200}) {
    for (size_t bytes : {0, 1, 15, 63, 64, 65, 4096, 20000, 70000}) {
      for (bool nuls : {false, true}) {
        SCOPED_TRACE(testing::Message() << "lines of about " << typical << ", " << bytes << " bytes"
                                        << (nuls ? ", NUL bytes" : ""));
        expect_as_bytewise(random_lines(random, bytes, typical, nuls));
      }
    }
  }
}

TEST(LineEnds, EdgesOfTheLimitAndOfTheSteps) {
  const std::string line129 = std::string(129, 'a') + '\n';
  const std::string line130 = std::string(130, 'a') + '\n';
  struct Case {
    const char* name;
    std::string block;
    size_t lines;  ///< what count_short_lines gives
  };
  const Case cases[] = {
      {"129 characters fit", line129 + line129 + "b\n", 3},
      {"130 do not, at the start", line130 + "b\n", 0},
      {"130 do not, after short lines", std::string(1000, '\n') + line130, 0},
      {"130 do not, in the bytes after the last whole step", std::string(64 * 5, '\n') + line130,
       0},
      {"a NUL byte in the first step", std::string("a\0\n", 3) + std::string(200, '\n'), 0},
      {"a NUL byte in the last byte", std::string(200, '\n') + std::string("\0\n", 2), 0},
      {"line ends only, past a byte counter's 255 a lane", std::string(300000, '\n'), 300000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(count_short_lines(c.block.data(), c.block.size(), kLongest), c.lines);
    expect_as_bytewise(c.block);
  }
  // Below 127 a line can be too long without holding 64 bytes at a multiple of 64: here 125
  // characters from offset 65.
  const std::string offset_65 =
      std::string(64, 'x') + '\n' + std::string(125, 'a') + '\n' + std::string(300, '\n');
  EXPECT_EQ(count_short_lines(offset_65.data(), offset_65.size(), 125), 0u);
  EXPECT_EQ(count_short_lines(offset_65.data(), offset_65.size(), 126), 302u);
}

}  // namespace
