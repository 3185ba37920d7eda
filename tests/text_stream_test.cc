// The run-time library's text streams on the DOS disk: CR LF on write, CR dropped and Ctrl-Z
// ending the file on read, "a+" writing at the physical end whatever the read position.
#include "platform/common/text_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/common/dos_disk.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_pc.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace {

/// Records what the observer sees.
class Writes : public DiskObserver {
 public:
  // Path and text are joined with a bar so that one string shows both. The text is kept as the
  // caller passed it, with a bare \n where the file gets CR LF.
  void text_written(const std::string& dos_path, std::string_view text) override {
    seen.push_back(dos_path + "|" + std::string(text));
  }
  std::vector<std::string> seen;
};

class StreamTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so `folder` has to stay above `sim`, whose
  // root lies inside it, and `sim` above `disk`, which refers into it. The observer is set in the
  // body, when `writes`, the last member, exists.
  StreamTest() : sim(folder / "c"), disk(sim.dos()) { disk.set_observer(&writes); }

  std::string bytes(const std::string& dos_path) {
    // This reads the host's file and not the DOS stream, so text still held by an open stream may
    // be absent. The tests therefore close a stream, or end them all, before they compare bytes.
    return support::read_bytes(sim.host_path(dos_path));
  }

  /// Every piece fgets gives with a buffer of `size`.
  std::vector<std::string> pieces(dos::FILE* f, int size) {
    std::vector<std::string> out;
    // fgets puts at most size - 1 characters and a NUL here. Each piece is then copied as a C
    // string, so a NUL in the file would cut it short; files that may hold NULs are read with
    // fread instead.
    std::vector<char> buffer(static_cast<size_t>(size));
    while (disk.fgets(buffer.data(), size, f) != nullptr) out.emplace_back(buffer.data());
    return out;
  }

  support::TempFolder folder;
  sim::SimDisk sim;
  DosDisk& disk;
  Writes writes;
};

using Lines = std::vector<std::string>;

TEST_F(StreamTest, LineEndsAreWrittenAsCrLf) {
  dos::FILE* f = disk.fopen("C:\\LOG.TXT", "a+");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(disk.fputs("first\nsecond", f), 0);
  // This call goes on in the middle of the line the last one left open, so no line end may appear
  // between "second" and " line". Its two \n in a row become two full CR LF pairs.
  EXPECT_EQ(disk.fputs(" line\n\n", f), 0);
  EXPECT_EQ(disk.fclose(f), 0);
  EXPECT_EQ(bytes("C:\\LOG.TXT"), "first\r\nsecond line\r\n\r\n");
}

struct ReadCase {
  // It also becomes the end of the test's name, where GoogleTest accepts only letters, digits and
  // underscores, and it must differ from case to case.
  const char* name;
  std::string file;
  Lines lines;
};

class ReadTest : public StreamTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTest, ReadingDropsCrAndStopsAtCtrlZ) {
  sim.write_file("C:\\IN.TXT", GetParam().file);
  dos::FILE* f = disk.fopen("C:\\IN.TXT", "a+");
  ASSERT_NE(f, nullptr);
  // No seek comes first: a stream opened with "a+" starts reading at the beginning of the file,
  // although its writes go to the end.
  EXPECT_EQ(pieces(f, 132), GetParam().lines);
  disk.fclose(f);
}

// In LoneCr every CR goes, wherever it stands: "tw\ro\r\n\r\r\n" is left as "two\n\n", two lines.
// OnlyCr must give no piece at all, not an empty one. The literals are split after \x1A because a
// hex escape takes in every hex digit that follows, and c, d, e and f are such digits.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadTest,
    ::testing::Values(ReadCase{"CrLf", "one\r\ntwo\r\n", Lines{"one\n", "two\n"}},
                      ReadCase{"LoneCr", "tw\ro\r\n\r\r\n", Lines{"two\n", "\n"}},
                      ReadCase{"NoLastLineEnd", "one\r\nunfinished", Lines{"one\n", "unfinished"}},
                      ReadCase{"CtrlZ",
                               std::string("abc\r\n\x1A"
                                           "def\r\n"),
                               Lines{"abc\n"}},
                      ReadCase{"CtrlZInALine",
                               std::string("ab\x1A"
                                           "c\r\n"),
                               Lines{"ab"}},
                      ReadCase{"Empty", "", Lines{}},
                      ReadCase{"OnlyCr", std::string(2000, '\r'), Lines{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StreamTest, ALongLineArrivesInPiecesOfTheBuffer) {
  sim.write_file("C:\\IN.TXT", std::string(150, 'x') + "\r\nend\r\n");
  dos::FILE* f = disk.fopen("C:\\IN.TXT", "r");
  // A buffer of 132 holds 131 characters and the NUL. The line of 150 thus comes as 131 characters
  // and then the other 19 with the line end; the next line starts a piece of its own.
  EXPECT_EQ(pieces(f, 132), (Lines{std::string(131, 'x'), std::string(19, 'x') + "\n", "end\n"}));
  disk.fclose(f);
}

TEST_F(StreamTest, AppendUpdateWritesAtThePhysicalEndAfterARead) {
  // The Ctrl-Z stands before "after", so the end that reading sees and the physical end of the
  // file are different places.
  sim.write_file("C:\\LOG.TXT", std::string("old 1\r\nold 2\r\n\x1A"
                                            "after\r\n"));
  dos::FILE* f = disk.fopen("C:\\LOG.TXT", "a+");
  ASSERT_EQ(disk.fseek(f, 0, SEEK_SET), 0);
  char line[132];
  ASSERT_STREQ(disk.fgets(line, sizeof line, f), "old 1\n");
  EXPECT_EQ(disk.fputs("new\n", f), 0);
  // The read goes on where it was; the write did not move it.
  EXPECT_STREQ(disk.fgets(line, sizeof line, f), "old 2\n");
  // Reading stops at the Ctrl-Z, so neither "after" nor the line just appended behind it can be
  // reached.
  EXPECT_EQ(disk.fgets(line, sizeof line, f), nullptr);
  EXPECT_EQ(disk.fclose(f), 0);
  // The old Ctrl-Z stays where it was, and the new line follows the last byte of the file.
  EXPECT_EQ(bytes("C:\\LOG.TXT"), std::string("old 1\r\nold 2\r\n\x1A"
                                              "after\r\nnew\r\n"));
}

// ---- The read buffer ------------------------------------------------------------------------

constexpr size_t kRefill = text_stream::kReadBufferSize;

/// `size` bytes of text lines, each ending in a lone LF, so that what surrounds them decides
/// where the CRs are.
std::string filler(size_t size) {
  std::string text(size, 'x');
  // Line feeds fall on bytes 39, 79, 119 and so on, which makes lines of 40 bytes. The last line
  // is left without an end when `size` is not a multiple of 40.
  for (size_t i = 39; i < size; i += 40) text[i] = '\n';
  return text;
}

/// What reading `file` gives: the bytes before its first Ctrl-Z, without their CRs.
std::string text_of(const std::string& file) {
  // Without a Ctrl-Z, find gives npos, and substr then takes the whole file.
  return support::without_cr(std::string_view(file).substr(0, file.find('\x1A')));
}

struct RefillCase {
  const char* name;
  std::string file;
};
// GoogleTest finds this overload by the type's namespace and prints the name in its messages, in
// place of the file's thousands of bytes.
void PrintTo(const RefillCase& c, std::ostream* os) {
  *os << c.name;
}

class RefillTest : public StreamTest, public ::testing::WithParamInterface<RefillCase> {};

TEST_P(RefillTest, TextReadsTheSameWhereverTheBufferIsRefilled) {
  sim.write_file("C:\\IN.TXT", GetParam().file);
  dos::FILE* f = disk.fopen("C:\\IN.TXT", "a+");
  ASSERT_NE(f, nullptr);
  // The second pass reads the same stream again after the seek below, so a buffer or an
  // end-of-file mark left over from the first would show as missing or doubled text.
  for (int pass = 0; pass < 2; ++pass) {
    std::string joined;
    for (const std::string& piece : pieces(f, 132)) {
      // A piece holds at most one line, and its line end is its last character.
      EXPECT_TRUE(piece.find('\n') == std::string::npos || piece.find('\n') == piece.size() - 1)
          << "pass " << pass << ": " << piece;
      // Lines longer than 131 characters come in several pieces, so the joined text is compared
      // and not the list of pieces.
      joined += piece;
    }
    EXPECT_EQ(joined, text_of(GetParam().file)) << "pass " << pass;
    // A seek to the start forgets both the buffer and the end that was reached.
    ASSERT_EQ(disk.fseek(f, 0, SEEK_SET), 0);
  }
  disk.fclose(f);
}

// Large reads go past the read buffer, straight into the caller's; the text must be the one
// fgets gives, whether a read starts inside the buffer, at its end or beyond it.
TEST_P(RefillTest, LargeReadsGiveTheTextFgetsGives) {
  sim.write_file("C:\\IN.TXT", GetParam().file);
  dos::FILE* f = disk.fopen("C:\\IN.TXT", "a+");
  ASSERT_NE(f, nullptr);
  const std::string want = text_of(GetParam().file);
  struct Way {
    int first_lines;  // read with fgets before the large reads
    int block;
  };
  // With no lines read first, the block starts on an empty buffer; after one or three fgets calls
  // it starts with bytes already buffered. The sizes run from one byte less than the buffer,
  // through exactly its size, to many times it.
  for (Way way : {Way{0, 256 * 1024}, Way{0, int(kRefill)}, Way{1, int(kRefill)},
                  Way{3, 2 * int(kRefill) + 7}, Way{0, int(kRefill) - 1}}) {
    ASSERT_EQ(disk.fseek(f, 0, SEEK_SET), 0);
    std::string joined;
    char line[132];
    // A long line counts once for each piece fgets gives, which does no harm: whatever was read is
    // added to `joined`, and the large reads go on from there.
    for (int i = 0; i < way.first_lines && disk.fgets(line, sizeof line, f) != nullptr; ++i)
      joined += line;
    // Guard bytes after the block show that nothing is written past it.
    std::vector<char> buffer(static_cast<size_t>(way.block) + 16, '#');
    int got;
    // fread gives the number of characters stored after the CRs are dropped, so a count below
    // `way.block` need not mean the end; only a result of 0 or less stops the loop.
    while ((got = disk.fread(buffer.data(), way.block, f)) > 0)
      joined.append(buffer.data(), static_cast<size_t>(got));
    EXPECT_EQ(joined, want) << way.first_lines << " lines, blocks of " << way.block;
    EXPECT_EQ(std::string(buffer.end() - 16, buffer.end()), std::string(16, '#'));
    // The end stays reached: a Ctrl-Z is not read past.
    EXPECT_EQ(disk.fgets(line, sizeof line, f), nullptr);
  }
  disk.fclose(f);
}

/// A random file of `size` bytes: mostly text with CRs, LFs and runs of CRs, now and then a NUL,
/// a long line or (when `ctrl_z`) a Ctrl-Z; the CRs around a large read's step are placed so
/// that a step ends on a CR, on the LF of a CR LF and just after one.
std::string random_file(std::mt19937& random, size_t size, bool ctrl_z) {
  // Bytes the loop below passes over keep this 'a'. The ordinary letters it writes run from 'b' to
  // 'u', so an 'a' marks a skipped place.
  std::string file(size, 'a');
  std::uniform_int_distribution<int> pick(0, 999);
  for (size_t i = 0; i < size; ++i) {
    // Out of 1000 values, 80 give a CR, 50 an LF, 3 a NUL and 2 a long line. The value 135 gives a
    // Ctrl-Z only when that is allowed and a second draw is below 20; otherwise it falls through
    // to the run of CRs.
    const int p = pick(random);
    if (p < 80) {
      file[i] = '\r';
    } else if (p < 130) {
      file[i] = '\n';
    } else if (p < 133) {
      file[i] = '\0';
    } else if (p < 135) {
      // The jump may carry `i` beyond the end of the file; the loop's condition then ends it
      // before another byte is written.
      i += static_cast<size_t>(pick(random));  // a long line: a run without a line end
    } else if (p < 136 && ctrl_z && pick(random) < 20) {
      file[i] = '\x1A';
    } else if (p < 150) {
      // One to five CRs are written, and the check on `i` stops a run at the end of the file. The
      // outer loop then steps over one more byte, so an 'a' follows each run that ends earlier.
      for (int n = pick(random) % 5; n >= 0 && i < size; --n) file[i++] = '\r';
    } else {
      file[i] = static_cast<char>('b' + p % 20);
    }
  }
  // This runs after the random fill, so the CR, LF and CR around each step's edge replace whatever
  // was there. The bound step + 2 < size keeps the last index, step + 1, inside the file.
  for (size_t step = text_stream::kDirectStep; step + 2 < size; step += text_stream::kDirectStep) {
    file[step - 1] = '\r';
    file[step] = '\n';
    file[step + 1] = '\r';
  }
  return file;
}

// Every way of reading large blocks gives the text fgets gives, on files whose CRs, NULs, long
// lines and Ctrl-Z fall anywhere, over the edges of the direct reads' steps.
TEST_F(StreamTest, LargeReadsOfRandomFilesGiveTheText) {
  // The seed is fixed so that a failure comes back on the next run with the same files.
  std::mt19937 random(2027);
  constexpr size_t kStep = text_stream::kDirectStep;
  const std::vector<size_t> sizes{0,         1,         2,         15,          16,
                                  17,        kRefill,   kStep - 1, kStep,       kStep + 1,
                                  kStep + 2, 2 * kStep + 33,       3 * kStep - 5};
  const std::vector<int> blocks{1024 * 1024, int(kStep), int(kStep) + 7, 64 * 1024, int(kRefill)};
  for (size_t n = 0; n < sizes.size() * 2; ++n) {
    // The 13 listed sizes come first, then 13 random ones below three steps: 26 files in all.
    // Every third file, starting with the second, may hold a Ctrl-Z.
    const size_t size = n < sizes.size() ? sizes[n] : random() % (3 * kStep);
    const std::string file = random_file(random, size, n % 3 == 1);
    sim.write_file("C:\\IN.TXT", file);
    const std::string want = text_of(file);
    for (int block : blocks) {
      // The file is opened anew for each block size, so no read position or buffer carries over
      // from one size to the next.
      dos::FILE* f = disk.fopen("C:\\IN.TXT", "r");
      ASSERT_NE(f, nullptr);
      std::vector<char> buffer(static_cast<size_t>(block) + 16, '#');
      std::string joined;
      int got;
      while ((got = disk.fread(buffer.data(), block, f)) > 0)
        joined.append(buffer.data(), static_cast<size_t>(got));
      disk.fclose(f);
      ASSERT_EQ(joined, want) << "file " << n << " of " << size << " bytes, blocks of " << block;
      ASSERT_EQ(std::string(buffer.end() - 16, buffer.end()), std::string(16, '#'));
    }
  }
}

// The filler's length sets the byte under test. After kRefill - 1 bytes a Ctrl-Z is the last byte
// of the first buffer, after kRefill the first of the second. In the same way "\r\n" after kRefill
// - 1 bytes leaves the CR in one buffer and its LF in the next.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, RefillTest,
    ::testing::Values(
        RefillCase{"CtrlZJustBeforeARefill", filler(kRefill - 1) + "\x1A" + "hidden\r\n"},
        RefillCase{"CtrlZFirstOfARefill", filler(kRefill) + "\x1A" + "hidden\r\n"},
        RefillCase{"CtrlZSecondOfARefill", filler(kRefill + 1) + "\x1A" + "hidden\r\n"},
        RefillCase{"CrLfSplitByARefill", filler(kRefill - 1) + "\r\nnext\r\n"},
        RefillCase{"LoneCrLastOfABuffer", filler(kRefill - 1) + "\rnext\r\n"},
        RefillCase{"CrLfLinesOverManyBuffers",
                   [] {
                     std::string file;
                     for (int i = 0; file.size() < 3 * kRefill; ++i)
                       file += "line " + std::to_string(i) + " of the log\r\n";
                     return file;
                   }()},
        RefillCase{"EveryLineLength",
                   [] {
                     std::string file;
                     // Lengths 0 to 300 pass the limit of the 132-byte line buffer. A line of 130
                     // characters just fits with its \n; one of 131 fills the buffer and leaves
                     // the \n as a piece of its own.
                     for (size_t n = 0; n <= 300; ++n)
                       file += std::string(n, 'a' + n % 26) + "\r\n";
                     return file;
                   }()},
        RefillCase{"CrRunsAtEveryPlaceOfASixteenByteStep",
                   [] {
                     std::string file;
                     // Runs of 0 to 18 CRs go past sixteen bytes, and text of 0 to 36 bytes shifts
                     // where each run starts. As 19 and 37 share no factor, a pair of lengths
                     // comes back only after 703 lines.
                     for (size_t n = 0; file.size() < 3 * kRefill; ++n)
                       file += std::string(n % 19, '\r') + std::string(n % 37, 'c') + "\r\n";
                     return file;
                   }()},
        RefillCase{"CtrlZDeepInALargeRead",
                   filler(2 * kRefill + 5) + "\r\n\x1A" + filler(kRefill)},
        RefillCase{"ALineLongerThanABuffer",
                   std::string(kRefill + 300, 'y') + "\r\nshort\r\n" + "\x1A"}),
    [](const auto& info) { return std::string(info.param.name); });

struct AppendCase {
  const char* name;
  // At least one is needed, because the test reads old[0] before it appends.
  int old_lines;
};
void PrintTo(const AppendCase& c, std::ostream* os) {
  *os << c.name;
}

class AppendWhileReadingTest : public StreamTest,
                               public ::testing::WithParamInterface<AppendCase> {};

TEST_P(AppendWhileReadingTest, TextAppendedThroughTheStreamIsReadAfterTheOldEnd) {
  Lines old;
  std::string file;
  for (int i = 0; i < GetParam().old_lines; ++i) {
    old.push_back("old line " + std::to_string(i) + "\n");
    file += "old line " + std::to_string(i) + "\r\n";
  }
  sim.write_file("C:\\LOG.TXT", file);
  dos::FILE* f = disk.fopen("C:\\LOG.TXT", "a+");
  ASSERT_EQ(disk.fseek(f, 0, SEEK_SET), 0);
  char line[132];
  // This read fills the stream's buffer. In the small case it then holds the whole old file, so
  // the appended line is found only if reading looks at the disk again when the buffer runs out.
  ASSERT_STREQ(disk.fgets(line, sizeof line, f), old[0].c_str());
  ASSERT_EQ(disk.fputs("appended\n", f), 0);
  // The first line has been read already, so the expected rest starts at the second.
  Lines expected(old.begin() + 1, old.end());
  expected.push_back("appended\n");
  EXPECT_EQ(pieces(f, sizeof line), expected);
  EXPECT_EQ(disk.fclose(f), 0);
  EXPECT_EQ(bytes("C:\\LOG.TXT"), file + "appended\r\n");
}

INSTANTIATE_TEST_SUITE_P(Files, AppendWhileReadingTest,
                         ::testing::Values(AppendCase{"WithinOneBuffer", 3},
                                           AppendCase{"OverSeveralBuffers",
                                                      static_cast<int>(3 * kRefill / 12)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StreamTest, PositionsCountTheBytesReadNotTheBytesBuffered) {
  sim.write_file("C:\\DATA.TXT", "one\r\ntwo\r\nthree\r\n");
  dos::FILE* f = disk.fopen("C:\\DATA.TXT", "r+");
  ASSERT_NE(f, nullptr);
  char line[132];
  ASSERT_STREQ(disk.fgets(line, sizeof line, f), "one\n");
  // Moving by 0 from the current place must leave the stream at byte 5, just after "one\r\n", and
  // not at the end of what was buffered.
  ASSERT_EQ(disk.fseek(f, 0, SEEK_CUR), 0);
  EXPECT_STREQ(disk.fgets(line, sizeof line, f), "two\n");
  // Offsets count the bytes of the file, CR included: from 10 back to 5 is the whole of "two\r\n",
  // though fgets gave only four characters.
  ASSERT_EQ(disk.fseek(f, -5, SEEK_CUR), 0);
  EXPECT_STREQ(disk.fgets(line, sizeof line, f), "two\n");
  // Out of append mode a write lands where the reading stopped.
  EXPECT_EQ(disk.fputs("THREE", f), 0);
  // THREE covered bytes 10 to 14, so reading goes on at 15, where only the old CR LF is left.
  EXPECT_STREQ(disk.fgets(line, sizeof line, f), "\n");
  EXPECT_EQ(disk.fclose(f), 0);
  EXPECT_EQ(bytes("C:\\DATA.TXT"), "one\r\ntwo\r\nTHREE\r\n");
}

TEST_F(StreamTest, ASeekRereadsTheFileAsItNowIs) {
  sim.write_file("C:\\DATA.TXT", "before\r\n");
  dos::FILE* f = disk.fopen("C:\\DATA.TXT", "r");
  char line[132];
  ASSERT_STREQ(disk.fgets(line, sizeof line, f), "before\n");
  // The file changes on the disk while `f` is open and may still hold the old bytes. The seek has
  // to drop them even though it goes to a place the buffer covers.
  sim.write_file("C:\\DATA.TXT", "after\r\n");
  ASSERT_EQ(disk.fseek(f, 0, SEEK_SET), 0);
  EXPECT_STREQ(disk.fgets(line, sizeof line, f), "after\n");
  disk.fclose(f);
}

TEST_F(StreamTest, AppendUpdateCreatesAMissingFileInAnExistingFolder) {
  sim.make_dir("C:\\VANTREL");
  disk.chdir("C:\\VANTREL");
  dos::FILE* f = disk.fopen("vantrel.log", "a+");
  ASSERT_NE(f, nullptr);
  char line[16];
  EXPECT_EQ(disk.fgets(line, sizeof line, f), nullptr);
  disk.fclose(f);
  // The name was given in small letters and without a folder; the file is found under the current
  // directory by its full name in capitals.
  EXPECT_EQ(bytes("C:\\VANTREL\\VANTREL.LOG"), "");
  // Only the file itself is created, never the folder it should lie in.
  EXPECT_EQ(disk.fopen("C:\\NOFOLDER\\VANTREL.LOG", "a+"), nullptr);
}

TEST_F(StreamTest, ModesOpenAsTheRunTimeLibraryDoes) {
  sim.write_file("C:\\DATA.TXT", "kept\r\n");
  EXPECT_EQ(disk.fopen("C:\\MISSING.TXT", "r"), nullptr);
  // A mode needs a known first letter and nothing unknown after it: "rw" and "r+z" begin well but
  // are refused for their last character.
  for (const char* bad : {"", "x", "rw", "q+", "r+z"})
    EXPECT_EQ(disk.fopen("C:\\DATA.TXT", bad), nullptr) << bad;
  EXPECT_EQ(disk.fopen("C:\\DATA.TXT", nullptr), nullptr);
  EXPECT_EQ(disk.fopen("C:\\WINDOWS", "r"), nullptr);

  dos::FILE* r = disk.fopen("C:\\DATA.TXT", "r");
  EXPECT_EQ(disk.fputs("no\n", r), -1);  // a read-only stream
  disk.fclose(r);
  dos::FILE* a = disk.fopen("C:\\DATA.TXT", "a");
  disk.fputs("more\n", a);
  disk.fclose(a);
  EXPECT_EQ(bytes("C:\\DATA.TXT"), "kept\r\nmore\r\n");
  // The "b" turns the translation off, so this line's \n reaches the file without a CR, next to
  // lines that have one.
  dos::FILE* b = disk.fopen("C:\\DATA.TXT", "ab");
  disk.fputs("raw\n", b);
  disk.fclose(b);
  EXPECT_EQ(bytes("C:\\DATA.TXT"), "kept\r\nmore\r\nraw\n");
  dos::FILE* w = disk.fopen("C:\\DATA.TXT", "w");
  disk.fputs("new\n", w);
  disk.fclose(w);
  EXPECT_EQ(bytes("C:\\DATA.TXT"), "new\r\n");
}

TEST_F(StreamTest, EverythingWrittenReachesTheDiskAtClose) {
  std::string expected;
  dos::FILE* f = disk.fopen("C:\\BIG.TXT", "a+");
  for (int i = 0; i < 300; ++i) {
    std::string line = "line " + std::to_string(i) + "\n";
    disk.fputs(line.c_str(), f);
    // The \n is cut off and CR LF put in its place. All 300 lines come to 2890 bytes: 10 of 8, 90
    // of 9 and 200 of 10.
    expected += line.substr(0, line.size() - 1) + "\r\n";
  }
  EXPECT_EQ(disk.fclose(f), 0);
  EXPECT_EQ(bytes("C:\\BIG.TXT"), expected);
}

TEST_F(StreamTest, AReadOnlyFileOpensOnlyForReading) {
  sim.write_file("C:\\RO.TXT", "x\r\n");
  // The attribute is set after the file is written, since it is what makes the opens for writing
  // below fail.
  sim.set_attrib("C:\\RO.TXT", "readonly");
  EXPECT_EQ(disk.fopen("C:\\RO.TXT", "a+"), nullptr);
  EXPECT_EQ(disk.fopen("C:\\RO.TXT", "w"), nullptr);
  dos::FILE* f = disk.fopen("C:\\RO.TXT", "r");
  EXPECT_NE(f, nullptr);
  disk.fclose(f);
  // The refused "w" must not have emptied the file on its way to failing.
  EXPECT_EQ(bytes("C:\\RO.TXT"), "x\r\n");
}

TEST_F(StreamTest, ClosedAndUnknownStreamsFailHarmlessly) {
  dos::FILE* f = disk.fopen("C:\\A.TXT", "a+");
  ASSERT_EQ(disk.fclose(f), 0);
  char line[8];
  // From here on `f` is only a value the disk has to recognise as no longer open; each call must
  // report failure and not use the stream behind it.
  EXPECT_EQ(disk.fclose(f), -1);
  EXPECT_EQ(disk.fputs("x", f), -1);
  EXPECT_EQ(disk.fgets(line, sizeof line, f), nullptr);
  EXPECT_EQ(disk.fseek(f, 0, SEEK_SET), -1);
  EXPECT_EQ(disk.fclose(nullptr), -1);
  dos::FILE* g = disk.fopen("C:\\A.TXT", "a+");
  EXPECT_EQ(disk.fputs(nullptr, g), -1);
  EXPECT_EQ(disk.fgets(nullptr, 8, g), nullptr);
  // A size of 0 leaves no room even for the closing NUL.
  EXPECT_EQ(disk.fgets(line, 0, g), nullptr);
  EXPECT_EQ(disk.fseek(g, -1, SEEK_SET), -1);
  EXPECT_EQ(disk.fseek(g, 0, 99), -1);
  disk.fclose(g);
}

TEST_F(StreamTest, TheObserverSeesEachWriteWithTheFullPath) {
  sim.make_dir("C:\\VANTREL");
  disk.chdir("C:\\VANTREL");
  dos::FILE* f = disk.fopen("vantrel.log", "a+");
  disk.fputs("one\n", f);
  disk.fputs("two", f);
  disk.fclose(f);
  dos::FILE* r = disk.fopen("vantrel.log", "r");
  disk.fputs("refused", r);
  disk.fclose(r);
  // The write to the stream opened with "r" was refused, so it is not reported. The paths are full
  // and in capitals, though the file was opened by its bare name.
  EXPECT_EQ(writes.seen, (Lines{"C:\\VANTREL\\VANTREL.LOG|one\n", "C:\\VANTREL\\VANTREL.LOG|two"}));
}

TEST_F(StreamTest, AProgramsEndWritesItsStreamsAndAPowerCutLosesThem) {
  dos::FILE* kept = disk.fopen("C:\\KEPT.TXT", "a+");
  disk.fputs("kept\n", kept);
  // Ending the program writes out what its streams still hold and closes them, unlike abandon_all
  // below, which drops the text.
  disk.close_all();
  EXPECT_EQ(bytes("C:\\KEPT.TXT"), "kept\r\n");
  EXPECT_EQ(disk.fclose(kept), -1);  // no longer open

  dos::FILE* lost = disk.fopen("C:\\LOST.TXT", "a+");
  disk.fputs("lost\n", lost);
  disk.abandon_all();
  EXPECT_EQ(bytes("C:\\LOST.TXT"), "");
}

TEST_F(StreamTest, OpenStreamsAreLimitedAndAClosedOneMakesRoom) {
  std::vector<dos::FILE*> open;
  // The bound of 100 ends the loop if opening never fails, and the assertion after it then reports
  // that no limit was met.
  for (dos::FILE* f; (f = disk.fopen("C:\\MANY.TXT", "a+")) != nullptr && open.size() < 100;)
    open.push_back(f);
  ASSERT_LT(open.size(), 100u);
  // The limit counts streams and not files: the same file is refused once more, for reading too.
  EXPECT_EQ(disk.fopen("C:\\MANY.TXT", "r"), nullptr);
  EXPECT_EQ(disk.fclose(open.back()), 0);
  open.back() = disk.fopen("C:\\MANY.TXT", "r");
  EXPECT_NE(open.back(), nullptr);
  for (dos::FILE* f : open) disk.fclose(f);
}

}  // namespace

namespace {

class Events : public sim::TraceSink {
 public:
  void event(sim::Millis, const std::string& text, bool) override { seen.push_back(text); }
  std::vector<std::string> seen;
};

TEST(SimLogTrace, EachWriteToTheLogFileIsTraced) {
  support::TempFolder folder;
  sim::Programs programs;
  // Only writes to a file of this name are traced. The test opens it in small letters, so case
  // must not matter in the match.
  programs.log_name = "VANTREL.LOG";
  sim::SimPC pc(folder / "c", programs);
  Events events;
  pc.set_trace(&events);
  pc.make_dir("C:\\VANTREL");
  ASSERT_EQ(dos::chdir("C:\\VANTREL"), 0);
  dos::FILE* log = dos::fopen("vantrel.log", "a+");
  dos::FILE* other = dos::fopen("OTHER.LOG", "a+");
  ASSERT_NE(log, nullptr);
  dos::fputs("LED is now RED\n", log);
  dos::fputs("not traced\n", other);
  dos::fputs("100% \"quoted\"", log);
  dos::fclose(log);
  dos::fclose(other);
  std::vector<std::string> logs;
  // The PC reports other events as well; only those that begin with "log " are compared.
  for (const std::string& e : events.seen)
    if (e.rfind("log ", 0) == 0)
      logs.push_back(e);
  // Each fputs gives one event, in which a line end is shown as \n and a quote gets a backslash,
  // while the percent sign stays as it is.
  EXPECT_EQ(logs,
            (std::vector<std::string>{"log \"LED is now RED\\n\"", "log \"100% \\\"quoted\\\"\""}));
  // The escapes belong to the trace alone: the file holds a real CR LF and plain quotes.
  EXPECT_EQ(support::read_bytes(pc.host_path("C:\\VANTREL\\VANTREL.LOG")),
            "LED is now RED\r\n100% \"quoted\"");
}

}  // namespace
