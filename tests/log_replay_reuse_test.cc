// The replay reads every piece into buffers it reuses: a short piece after longer ones shows
// only its own bytes, whatever an earlier piece left in the buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/log_test_disk.h"

namespace {

using log_test::kLogPath;
using log_test::view_lines;

struct ShorterPiece {
  const char* name;
  std::string bytes;
  std::vector<std::string> last_lines;  ///< the view's newest stored lines, blanks trimmed
  std::string pending;
};

/// Lines that leave each buffer full of text before the piece under test.
std::string long_lines() {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += std::string(120, static_cast<char>('k' + i)) + "\r\n";
  return bytes;
}

std::vector<ShorterPiece> shorter_pieces() {
  using std::string;
  const string lines = long_lines();
  const string last = string(100, 'n');
  return {
      {"UnfinishedLast", lines + "short", {last}, "short"},
      {"NulThenLineEnd", lines + string("a\0b\r\n", 5), {last, "a b"}, ""},
      {"TrailingNulsUnfinished", lines + string("ab\0\0", 4), {last}, "ab"},
      {"NulInsideUnfinished", lines + string("x\0y", 3), {last}, "x y"},
      {"OnlyNulsUnfinished", lines + string("\0\0\0", 3), {last}, ""},
      {"LongPieceThenShort",
       string(200, 'z') + "\r\n" + string("d\0\r\n", 4) + "e",
       {string(100, 'z'), "d"},
       "e"},
  };
}

class LogReplayShorterPiece : public log_test::LogDisk,
                              public ::testing::WithParamInterface<ShorterPiece> {};

TEST_P(LogReplayShorterPiece, ShowsOnlyItsOwnBytes) {
  const ShorterPiece& piece = GetParam();
  ASSERT_TRUE(pc_->write_file(kLogPath, piece.bytes));
  ASSERT_EQ(open_log(), 0);
  const std::vector<std::string> lines = view_lines();
  ASSERT_GE(lines.size(), piece.last_lines.size());
  const std::vector<std::string> newest(lines.end() - piece.last_lines.size(), lines.end());
  EXPECT_EQ(newest, piece.last_lines);
  EXPECT_EQ(std::string(program().view.pending_line), piece.pending);
  close_if_open();
  EXPECT_EQ(file_bytes(), piece.bytes);
}

INSTANTIATE_TEST_SUITE_P(Files, LogReplayShorterPiece, ::testing::ValuesIn(shorter_pieces()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
