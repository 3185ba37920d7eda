// Private profile files: integers read as unsigned 16-bit numbers, texts cut to the buffer,
// the file made in the Windows directory on first write, other lines kept, bad files survived.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/common/dos_disk.h"
#include "platform/common/profile_text.h"
#include "platform/sim/sim_disk.h"
#include "tests/support/temp_folder.h"

namespace {

// A bare name without a path, as the program passes it. The profile calls look for it in the
// Windows directory, which is the full path in kIniPath.
const char kIni[] = "VANTREL.INI";

/// A literal with the zero bytes inside it, without its terminating zero.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
  // N counts the terminating zero, hence N - 1. Building the string from the pointer alone would
  // stop at the first zero byte inside the literal.
  return std::string(literal, N - 1);
}
const char kIniPath[] = "C:\\WINDOWS\\VANTREL.INI";

// Each test gets a fresh temporary folder as drive C:, so no profile file is there until the test
// writes one.
class ProfileTest : public ::testing::Test {
 protected:
  ProfileTest() : sim(folder / "c"), disk(sim.dos()) {}

  void settings(const std::string& text) { ASSERT_TRUE(sim.write_file(kIniPath, text)); }
  // Reads the raw bytes from the host's side, past the profile calls, so line ends and spacing can
  // be compared exactly.
  std::string file() { return support::read_bytes(sim.host_path(kIniPath)); }
  UINT read_int(const char* key, int def) {
    return disk.GetPrivateProfileInt("vantrel", key, def, kIni);
  }
  // The buffer is 8 bytes longer than the size passed on and filled with '#'. The text must end in
  // a zero at the returned length, and the byte just past the size must still be '#'.
  std::string read_text(const char* key, const char* def, int size = 132) {
    std::string buffer(static_cast<size_t>(size) + 8, '#');
    int n = disk.GetPrivateProfileString("vantrel", key, def, buffer.data(), size, kIni);
    EXPECT_EQ(buffer[static_cast<size_t>(n)], '\0');
    EXPECT_EQ(buffer[static_cast<size_t>(size)], '#') << "written past the buffer";
    return std::string(buffer.c_str());
  }

  // The order of these members matters: the disk is built on the folder, and the reference is
  // taken from the disk.
  support::TempFolder folder;
  sim::SimDisk sim;
  DosDisk& disk;
};

struct IntCase {
  const char* value;
  UINT read;
};

// Digits are read up to the first other character, and the number keeps its low 16 bits: 70000 -
// 65536 = 4464, and -3 becomes 65533. Twenty nines are one less than a multiple of 65536, which
// gives 65535.
TEST_F(ProfileTest, IntegersAreUnsigned16BitNumbers) {
  const IntCase cases[] = {
      {"2", 2},        {"0", 0},         {"9", 9},     {"7", 7},
      {"-3", 65533},   {"65535", 65535}, {"546", 546}, {"65536", 0},
      {"70000", 4464}, {"12abc", 12},    {"abc", 0},   {"  42  ", 42},
      {"-", 0},        {"-0", 0},        {"4 5", 4},   {"99999999999999999999", 65535},
  };
  for (const IntCase& c : cases) {
    settings(std::string("[vantrel]\r\nComport=") + c.value + "\r\n");
    EXPECT_EQ(read_int("Comport", 4), c.read) << c.value;
  }
  EXPECT_EQ(static_cast<int16_t>(65535), -1);  // how InboxMin=65535 lands in its field
}

TEST_F(ProfileTest, AnAbsentKeyGivesTheDefault) {
  EXPECT_EQ(read_int("Comport", 4), 4);  // no file at all
  settings("[vantrel]\r\nVerbose=1\r\nComport=\r\n[other]\r\nInboxMin=7\r\n");
  EXPECT_EQ(read_int("UPSShutdowntime", 5), 5);
  EXPECT_EQ(read_int("InboxMin", 0), 0);  // only in another section
  EXPECT_EQ(read_int("Comport", 4), 4);   // present but empty
  // The default passes through the same unsigned 16-bit result, so -1 comes back as 65535.
  EXPECT_EQ(read_int("Unreadmessages", -1), 65535);
  // A null section or file name finds nothing, which counts as an absent key.
  EXPECT_EQ(disk.GetPrivateProfileInt(nullptr, "Verbose", 3, kIni), 3);
  EXPECT_EQ(disk.GetPrivateProfileInt("vantrel", "Verbose", 3, nullptr), 3);
}

TEST_F(ProfileTest, SectionAndKeyNamesIgnoreCaseAndBlanks) {
  settings("[ VANTREL ]\r\n  COMPORT = 2\r\nuPsFuNcTiOn=1\r\n");
  EXPECT_EQ(read_int("Comport", 4), 2);
  EXPECT_EQ(read_int("UPSFunction", 0), 1);
}

// The default size of 132 leaves room for 131 characters and the closing zero. A value runs from
// the first equals sign to the end of its line, so later equals signs belong to it.
TEST_F(ProfileTest, TextsAreTrimmedAndCutToTheBuffer) {
  std::string long_value(300, 'v');
  settings("[vantrel]\r\nDirectory=  C:\\VANTREL  \r\nInbox=" + long_value +
           "\r\nUPSProgramargs=a=b=c\r\n");
  EXPECT_EQ(read_text("Directory", "NULL"), "C:\\VANTREL");
  EXPECT_EQ(read_text("Inbox", ""), std::string(131, 'v'));
  EXPECT_EQ(read_text("UPSProgramargs", ""), "a=b=c");
  EXPECT_EQ(read_text("UPSProgram", "batchrun.exe"), "batchrun.exe");
  // A default is cut to the buffer just like a value from the file.
  EXPECT_EQ(read_text("UPSProgram", std::string(200, 'd').c_str()), std::string(131, 'd'));
  EXPECT_EQ(read_text("UPSProgram", nullptr), "");
  // Size 4 holds three characters and the zero, and size 1 holds the zero alone.
  EXPECT_EQ(read_text("Directory", "NULL", 4), "C:\\");
  EXPECT_EQ(read_text("Directory", "NULL", 1), "");
  char untouched = 'u';
  // With size 0 there is no room even for the zero, so the buffer must stay as it was.
  EXPECT_EQ(disk.GetPrivateProfileString("vantrel", "Directory", "", &untouched, 0, kIni), 0);
  EXPECT_EQ(untouched, 'u');
}

TEST_F(ProfileTest, TheFirstWriteMakesTheFileInTheWindowsDirectory) {
  // The current directory is set to the root, so a file made there by mistake would show up in the
  // check below.
  disk.chdir("C:\\");
  EXPECT_TRUE(disk.WritePrivateProfileString("vantrel", "Unreadmessages", "0", kIni));
  // With section, key and value all null there is nothing to write. Windows programs use this form
  // to flush the cached profile, and it must leave the text as it is.
  EXPECT_TRUE(disk.WritePrivateProfileString(nullptr, nullptr, nullptr, kIni));
  EXPECT_EQ(file(), "[vantrel]\r\nUnreadmessages=0\r\n");
  EXPECT_TRUE(std::filesystem::exists(folder / "c/WINDOWS/VANTREL.INI"));
  EXPECT_FALSE(std::filesystem::exists(folder / "c/VANTREL.INI"));
  EXPECT_EQ(read_int("Unreadmessages", 5), 0);
}

struct WriteCase {
  const char* name;
  std::string before;
  std::string after;  ///< once Unreadmessages=1 is written
};

class WriteTest : public ProfileTest, public ::testing::WithParamInterface<WriteCase> {};

// The whole file is compared byte for byte, so a change to a comment, blank line or line end
// elsewhere fails too.
TEST_P(WriteTest, OtherLinesStayAsTheyWere) {
  settings(GetParam().before);
  EXPECT_TRUE(disk.WritePrivateProfileString("vantrel", "Unreadmessages", "1", kIni));
  EXPECT_EQ(file(), GetParam().after);
}

// A replaced line takes the spelling and spacing of the call, while its neighbours keep theirs. A
// new key goes before the blank line that closes its section, takes over the file's line ends, and
// first completes a last line that has none.
INSTANTIATE_TEST_SUITE_P(
    Files, WriteTest,
    ::testing::Values(
        WriteCase{
            "KeyReplaced",
            "; my settings\r\n[vantrel]\r\nComport = 2\r\nunreadmessages = 0 \r\nVerbose=1\r\n",
            "; my settings\r\n[vantrel]\r\nComport = 2\r\nUnreadmessages=1\r\nVerbose=1\r\n"},
        WriteCase{"KeyAddedAfterTheSectionsLastKey",
                  "[vantrel]\r\nComport=2\r\n\r\n[other]\r\nUnreadmessages=7\r\n",
                  "[vantrel]\r\nComport=2\r\nUnreadmessages=1\r\n\r\n[other]\r\n"
                  "Unreadmessages=7\r\n"},
        WriteCase{"SectionAddedAtTheEnd", "[other]\r\nx=1",
                  "[other]\r\nx=1\r\n[vantrel]\r\nUnreadmessages=1\r\n"},
        WriteCase{"UnixLineEndsKept", "[vantrel]\nComport=2\n",
                  "[vantrel]\nComport=2\nUnreadmessages=1\n"},
        WriteCase{"OnlyTheFirstOfTwoLines", "[vantrel]\r\nUnreadmessages=0\r\nUnreadmessages=0\r\n",
                  "[vantrel]\r\nUnreadmessages=1\r\nUnreadmessages=0\r\n"},
        WriteCase{"BinaryBytesKept", bytes("\x01\xFF\0junk\r\n[vantrel]\r\n"),
                  bytes("\x01\xFF\0junk\r\n[vantrel]\r\nUnreadmessages=1\r\n")},
        WriteCase{"EmptyFile", "", "[vantrel]\r\nUnreadmessages=1\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The value is cut at its first line break. Otherwise the text after it would become a setting of
// its own, here UPSFunction=1.
TEST_F(ProfileTest, AValueCannotAddLinesOfItsOwn) {
  EXPECT_TRUE(
      disk.WritePrivateProfileString("vantrel", "Unreadmessages", "0\r\nUPSFunction=1", kIni));
  EXPECT_EQ(file(), "[vantrel]\r\nUnreadmessages=0\r\n");
  // Names that could not be read back as written are refused: a key with an equals sign or line
  // break, a blank key, a section with a closing bracket. A null section with a key is refused as
  // well.
  EXPECT_FALSE(disk.WritePrivateProfileString("vantrel", "Bad=Key", "1", kIni));
  EXPECT_FALSE(disk.WritePrivateProfileString("vantrel", "Bad\nKey", "1", kIni));
  EXPECT_FALSE(disk.WritePrivateProfileString("vantrel", "  ", "1", kIni));
  EXPECT_FALSE(disk.WritePrivateProfileString("van]trel", "Key", "1", kIni));
  EXPECT_FALSE(disk.WritePrivateProfileString(nullptr, "Key", "1", kIni));
  EXPECT_EQ(file(), "[vantrel]\r\nUnreadmessages=0\r\n");
}

TEST_F(ProfileTest, NullValueRemovesTheKeyAndNullKeyTheSection) {
  settings("[a]\r\nx=1\r\ny=2\r\n[vantrel]\r\nz=3\r\n");
  EXPECT_TRUE(disk.WritePrivateProfileString("a", "x", nullptr, kIni));
  EXPECT_EQ(file(), "[a]\r\ny=2\r\n[vantrel]\r\nz=3\r\n");
  // The section is found without regard to case, and its header goes along with its keys.
  EXPECT_TRUE(disk.WritePrivateProfileString("A", nullptr, nullptr, kIni));
  EXPECT_EQ(file(), "[vantrel]\r\nz=3\r\n");
}

TEST_F(ProfileTest, AReadOnlyFileIsNotChanged) {
  settings("[vantrel]\r\nUnreadmessages=0\r\n");
  // The attribute is set after the file has been written, because settings() needs a writable
  // file.
  sim.set_attrib(kIniPath, "readonly");
  EXPECT_FALSE(disk.WritePrivateProfileString("vantrel", "Unreadmessages", "1", kIni));
  EXPECT_EQ(file(), "[vantrel]\r\nUnreadmessages=0\r\n");
}

// A null key lists the section's keys and a null section lists the sections. Each name ends in a
// zero that the returned length counts, and a repeated key such as comport is listed once.
TEST_F(ProfileTest, KeysAndSectionsCanBeListed) {
  settings("[vantrel]\r\nComport=2\r\nVerbose=1\r\ncomport=3\r\n[other]\r\n");
  char list[64];
  int n = disk.GetPrivateProfileString("vantrel", nullptr, "", list, sizeof list, kIni);
  EXPECT_EQ(std::string(list, static_cast<size_t>(n)), bytes("Comport\0Verbose\0"));
  EXPECT_EQ(list[n], '\0');
  n = disk.GetPrivateProfileString(nullptr, nullptr, "", list, sizeof list, kIni);
  EXPECT_EQ(std::string(list, static_cast<size_t>(n)), bytes("vantrel\0other\0"));
  // The full list needs 16 bytes, so 10 force a cut. The length must still leave room for the
  // closing zero.
  n = disk.GetPrivateProfileString("vantrel", nullptr, "", list, 10, kIni);
  EXPECT_LT(n, 10);
  EXPECT_EQ(list[n], '\0');
}

// Lines end in LF, CR LF or a lone CR, mixed in one file: each key is read from its own line,
// and a rewrite keeps every line end as it was.
TEST(ProfileLines, MixedLineEndsAreReadAndKeptAsTheyAre) {
  struct Case {
    std::string text;
    std::vector<std::string> keys;  ///< of [a], in file order, each as name=value
  };
  const Case cases[] = {
      {"[a]\nx=1\ry=2\r\nz=3\n\rw=4\r\r\nv=5", {"x=1", "y=2", "z=3", "w=4", "v=5"}},
      {"\r\n\r[a]\r\rx=1\n\ny=2\r", {"x=1", "y=2"}},
      {"[a]\n\rx=\r\n=\ry\n", {"x=", "="}},
      {bytes("[a]\0\rx=1\0\n\0y=2"), {bytes("x=1\0"), bytes("\0y=2")}},
      {"[a]", {}},
      {"x=1\r[a]\rx=2", {"x=2"}},
  };
  for (const Case& c : cases) {
    const profile_text::Index index = profile_text::index_of(c.text);
    ASSERT_FALSE(index.sections.empty()) << c.text;
    std::vector<std::string> keys;
    for (const auto& k : index.sections.back().keys) keys.push_back(k.name + "=" + k.value);
    EXPECT_EQ(keys, c.keys) << c.text;
    for (const auto& k : index.sections.back().keys)
      EXPECT_EQ(profile_text::find_value(c.text, "a", k.name), k.value) << c.text;

    // A key set to the value it has changes nothing; a new one comes after the last key line.
    std::string same = c.text;
    for (const auto& k : index.sections.back().keys)
      same = profile_text::set_value(same, "a", k.name, k.value);
    const std::string added = profile_text::set_value(c.text, "a", "new", "7");
    EXPECT_EQ(profile_text::find_value(added, "a", "new"), "7") << c.text;
    EXPECT_EQ(added.substr(0, c.text.size()), c.text) << c.text;
    EXPECT_EQ(same.size(), c.text.size()) << c.text;
  }
}

// A value read straight from the text is the one the file's index gives: the first line of the
// key in the first section of that name, never one of a later section of the same name, of no
// section, or of a line that is a section line. Texts of the few characters that matter, drawn
// at random, and the cases that set the rules apart.
TEST(ProfileLines, AValueReadFromTheTextIsTheIndexsValue) {
  const std::string fixed[] = {
      "[a]\r\nk=1\r\n[a]\r\nk=2\r\nj=3\r\n",
      "k=0\r\n[a]\r\n[b]\r\nk=1\r\n",
      "[ A ]\r\n K = 1 \r\nk=2\r\n",
      "[a]\r\n[k]=1\r\nk=2\r\n",
      "[a]=\r\nk=1\r\n[a\r\nk=2\r\n",
      "[a]\r\n=\r\n =x\r\nk\r\n",
      "[b]\r\nk=1\r\n[a]]\r\nk=\r\n",
  };
  std::vector<std::string> texts(std::begin(fixed), std::end(fixed));
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  const char alphabet[] = "[]=ak K \t\r\n";
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    const size_t size = (next() >> 16) % 40;
    for (size_t j = 0; j < size; ++j) text += alphabet[(next() >> 16) % (sizeof alphabet - 1)];
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const profile_text::Index index = profile_text::index_of(text);
    for (const char* section : {"a", " A\t", "k", "b", ""})
      for (const char* key : {"k", " K ", "", "a", "[k]"})
        ASSERT_EQ(profile_text::find_value(text, section, key),
                  profile_text::find_value(index, section, key))
            << "[" << section << "] " << key << " in " << text;
  }
}

// Files read by a bare name (in the Windows directory) or by a path, one after the other: each
// read gives its own file, however alike the names, while the kept readings are reused.
TEST_F(ProfileTest, EachNameAndPathReadsItsOwnFile) {
  ASSERT_TRUE(sim.write_file("C:\\WINDOWS\\VANTREL.INI", "[vantrel]\r\nComport=1\r\n"));
  ASSERT_TRUE(sim.write_file("C:\\WINDOWS\\TREL.INI", "[vantrel]\r\nComport=2\r\n"));
  ASSERT_TRUE(sim.write_file("C:\\VANTREL.INI", "[vantrel]\r\nComport=3\r\n"));
  ASSERT_TRUE(sim.write_file("C:\\WINDOWS\\SUB\\VANTREL.INI", "[vantrel]\r\nComport=4\r\n"));
  struct Read {
    const char* file;
    UINT comport;
  };
  const Read reads[] = {
      {"VANTREL.INI", 1},           {"TREL.INI", 2},          {"C:\\VANTREL.INI", 3},
      {"C:\\WINDOWS\\VANTREL.INI", 1}, {"SUB\\VANTREL.INI", 0}, {"C:\\WINDOWS\\SUB\\VANTREL.INI", 4},
      {"vantrel.ini", 1},           {"C:\\WINDOWS\\TREL.INI", 2}, {"RE.INI", 0},
  };
  for (int round = 0; round < 2; ++round)
    for (const Read& r : reads)
      EXPECT_EQ(disk.GetPrivateProfileInt("vantrel", "Comport", 0, r.file), r.comport)
          << r.file << " in round " << round;
}

struct GarbageCase {
  const char* name;
  std::string text;
  UINT comport;  ///< read with the default 4
};

class GarbageTest : public ProfileTest, public ::testing::WithParamInterface<GarbageCase> {};

// The numbers in the first loop are not compared, since those reads just have to return. Texts
// must keep to 131 characters, and the file must still take a new key and give it back.
TEST_P(GarbageTest, GivesDefaultsOrCutValuesAndStaysWritable) {
  settings(GetParam().text);
  EXPECT_EQ(read_int("Comport", 4), GetParam().comport);
  for (const char* key : {"Unreadmessages", "Verbose", "WindowsIO", "MessageFunction",
                          "UPSFunction", "UPSShutdowntime", "InboxMin"})
    read_int(key, 0);
  for (const char* key : {"Directory", "UPSProgram", "UPSProgramargs", "UPSProgramdevice", "Inbox",
                          "Uploaddir", "Uploadignore"})
    EXPECT_LE(read_text(key, "").size(), 131u);
  EXPECT_TRUE(disk.WritePrivateProfileString("vantrel", "Unreadmessages", "1", kIni));
  EXPECT_EQ(read_int("Unreadmessages", 0), 1);
  // None of the cases holds Unreadmessages, so the write adds a line and replaces nothing.
  EXPECT_GE(file().size(), GetParam().text.size());  // nothing of the old file is lost
}

// Comport counts only inside a well-formed [vantrel] section, so a header without its bracket
// gives the default 4. A zero byte splits a key name but ends a number, which makes the NulBytes
// case 3. A lone CR ends a line.
INSTANTIATE_TEST_SUITE_P(
    Files, GarbageTest,
    ::testing::Values(
        GarbageCase{"NoSection", "Comport=2\r\nVerbose=1\r\n", 4},
        GarbageCase{"GarbageLines", "\xde\xad\xbe\xef\r\n[[[\r\n]]]=\r\n=5\r\n[vantrel\r\n", 4},
        GarbageCase{"NulBytes", bytes("[vantrel]\r\nCom\0port=2\r\nComport=3\0 9\r\n"), 3},
        GarbageCase{"MegabyteLine",
                    "[vantrel]\r\nInbox=" + std::string(1 << 20, 'i') + "\r\nComport=1\r\n", 1},
        GarbageCase{"MegabyteName", "[" + std::string(1 << 20, 's') + "]\r\nComport=1\r\n", 4},
        GarbageCase{"CrOnlyLineEnds", "[vantrel]\rComport=2\rVerbose=1\r", 2},
        GarbageCase{"AllBytes",
                    [] {
                      // All 256 byte values in order, twice. The bytes after CR run on to the next
                      // LF as one line, so the opening bracket falls inside a line and starts no
                      // section.
                      std::string all;
                      for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
                      return all + all;
                    }(),
                    4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
