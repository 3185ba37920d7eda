// The replay of the log file at start, fed with files no run of the monitor would write: the
// replay ends, the view holds the last 500 lines and the file is left exactly as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/log_test_disk.h"

namespace {

using log_test::kLogPath;
using log_test::view_lines;
using LogReplay = log_test::LogDisk;

struct BadFile {
  const char* name;
  std::string bytes;
  std::vector<std::string> last_lines;  ///< the view's newest stored lines, blanks trimmed
  std::string pending;
};

std::string numbered_lines(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  return bytes;
}

/// Pseudo-random bytes without line ends and without the Ctrl-Z that would end the replay early.
std::string binary_bytes(size_t count) {
  std::string bytes;
  uint32_t seed = 12345;
  while (bytes.size() < count) {
    seed = seed * 1103515245u + 12345u;
    const char c = static_cast<char>(seed >> 24);
    if (c != '\n' && c != '\x1A')
      bytes += c;
  }
  return bytes;
}

std::vector<BadFile> bad_files() {
  using std::string;
  return {
      {"BinaryBytes", binary_bytes(65536) + "\r\nlast line\r\n", {"last line"}, ""},
      {"NulBytes", string("ab\0cd\r\n\0\0\0\r\nend\r\n", 17), {"ab cd", "", "end"}, ""},
      {"NulBytesUnfinished", string("done\r\nx\0y", 9), {"done"}, "x y"},
      // The first piece of the line ends in NUL bytes: they are blanks of the line like any
      // other, not the end of what was read.
      {"NulBytesAcrossAPieceEdge",
       string(50, 'a') + string(100, '\0') + "b\r\nend\r\n",
       {string(50, 'a'), "end"},
       ""},
      {"CrOnlyLineEnds", "one\rtwo\rthree\r", {}, "onetwothree"},
      {"MegabyteLine", string(1 << 20, 'x') + "\r\nafter\r\n", {string(100, 'x'), "after"}, ""},
      {"CtrlZAtTheStart",
       "\x1A"
       "hidden\r\n",
       {},
       ""},
      {"LineEndsOnly", string(3000, '\n'), {"", ""}, ""},
  };
}

class LogReplayBadFile : public log_test::LogDisk, public ::testing::WithParamInterface<BadFile> {};

TEST_P(LogReplayBadFile, EndsWithTheLastLinesAndLeavesTheFileAlone) {
  const BadFile& bad = GetParam();
  ASSERT_TRUE(pc_->write_file(kLogPath, bad.bytes));
  ASSERT_EQ(open_log(), 0);
  const std::vector<std::string> lines = view_lines();
  EXPECT_LE(lines.size(), 500u);
  ASSERT_GE(lines.size(), bad.last_lines.size());
  const std::vector<std::string> newest(lines.end() - bad.last_lines.size(), lines.end());
  EXPECT_EQ(newest, bad.last_lines);
  EXPECT_EQ(std::string(program().view.pending_line), bad.pending);
  close_if_open();
  EXPECT_EQ(file_bytes(), bad.bytes);
}

INSTANTIATE_TEST_SUITE_P(Files, LogReplayBadFile, ::testing::ValuesIn(bad_files()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogReplay, ManyLinesFillTheRingWithTheNewest) {
  ASSERT_TRUE(pc_->write_file(kLogPath, numbered_lines(2000)));
  ASSERT_EQ(open_log(), 0);
  const std::vector<std::string> lines = view_lines();
  ASSERT_EQ(lines.size(), 500u);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], "line " + std::to_string(1500 + i));
}

/// A file of `count` lines of varied lengths, some longer than a piece of the replay (131
/// characters) and, every `nul_every` lines, one with NUL bytes and a lone CR; beside it what
/// the view keeps of each line: its first 100 characters, NUL bytes as blanks, no CR.
struct MixedLines {
  std::string bytes;
  std::vector<std::string> kept;
};

/// `width`: every line has that many characters with its line end (its CR not counted), so
/// that the file's text ends just after a block; 0 for varied lengths.
MixedLines mixed_lines(int count, int nul_every, size_t width) {
  MixedLines file;
  for (int i = 0; i < count; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    line.resize(width != 0 ? width - 1 : line.size() + static_cast<size_t>(i * 37 % 290), 'x');
    if (nul_every != 0 && i % nul_every == 0)
      line.replace(2, 3, std::string("\0\r\0", 3));
    file.bytes += line + "\r\n";
    std::string kept;
    for (char c : line)
      if (c != '\r')
        kept += c == '\0' ? ' ' : c;
    kept.resize(std::min<size_t>(kept.size(), 100));
    kept.erase(kept.find_last_not_of(' ') + 1);
    file.kept.push_back(kept);
  }
  return file;
}

TEST_F(LogReplay, FilesOfManyBlocksKeepTheirLastLinesWhateverTheyHold) {
  // Several hundred kilobytes: the file is read in blocks, and lines, long lines and NUL bytes
  // fall on their edges; the ring's 500 lines come from more than one block.
  // 1,024 lines of 64 characters are the first block of 64 KB, 16,384 one of 1 MB after it
  // (4,096 were one of 256 KB).
  const struct {
    int count;
    int nul_every;
    size_t width;
  } layouts[] = {{9000, 0, 0},   {9250, 0, 0},   {9000, 7, 0},   {9400, 1000, 0},
                 {600, 0, 0},    {4097, 0, 64},  {4098, 0, 64},  {8193, 0, 64},
                 {16385, 0, 64}, {16386, 0, 64}, {32769, 0, 64}, {20000, 3000, 0},
                 {1023, 0, 64},  {1025, 0, 64},  {1026, 0, 64},  {17409, 0, 64},
                 {17410, 0, 64}};
  for (const auto& layout : layouts) {
    SCOPED_TRACE(testing::Message() << layout.count << " lines, NUL every " << layout.nul_every
                                    << ", width " << layout.width);
    const MixedLines file = mixed_lines(layout.count, layout.nul_every, layout.width);
    program().view = LogView{};
    ASSERT_TRUE(pc_->write_file(kLogPath, file.bytes));
    ASSERT_EQ(open_log(), 0);
    const std::vector<std::string> expected(file.kept.end() - 500, file.kept.end());
    EXPECT_EQ(view_lines(), expected);
    EXPECT_EQ(program().view.line_count, 1u + static_cast<uint64_t>(layout.count));
    EXPECT_STREQ(program().view.pending_line, "");
    close_if_open();
    EXPECT_EQ(file_bytes(), file.bytes);
  }
}

TEST_F(LogReplay, HundredMegabytesWithALongEmptyStretch) {
  // 100 MB: a sparse stretch of NUL bytes, then typical lines written straight to the host file.
  constexpr int64_t kStretch = 90LL * 1000 * 1000;
  ASSERT_TRUE(pc_->write_file(kLogPath, ""));
  ASSERT_TRUE(pc_->set_size(kLogPath, kStretch));
  const std::string host = pc_->host_path(kLogPath);
  std::FILE* out = std::fopen(host.c_str(), "ab");
  ASSERT_NE(out, nullptr);
  std::fputs("\r\n", out);
  int64_t size = kStretch + 2;
  int lines_written = 0;
  char line[64];
  while (size < 100LL * 1000 * 1000) {
    const int length = std::snprintf(line, sizeof line, "LED is now GREEN %d\r\n", lines_written++);
    std::fwrite(line, 1, length, out);
    size += length;
  }
  std::fclose(out);

  ASSERT_EQ(open_log(), 0);
  const std::vector<std::string> lines = view_lines();
  ASSERT_EQ(lines.size(), 500u);
  EXPECT_EQ(lines.back(), "LED is now GREEN " + std::to_string(lines_written - 1));
  EXPECT_EQ(lines.front(), "LED is now GREEN " + std::to_string(lines_written - 500));
  close_if_open();
  EXPECT_EQ(std::filesystem::file_size(host), static_cast<uintmax_t>(size));
}

}  // namespace
