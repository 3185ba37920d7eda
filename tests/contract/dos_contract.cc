// What every backend promises about profile files and the DOS "a+" text stream.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"
#include "platform/win.h"
#include "tests/contract/world.h"

namespace {

TEST(ProfileContract, ReadsFollowTheWindowsRules) {
  contract::run_program([] {
    const std::string file = contract::scratch_path("TEST.INI");
    dos::FILE* f = dos::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // Each key covers one reading rule. The doubled backslash is one character in the file, so the
    // Text value is 6 characters long.
    dos::fputs("[vantrel]\nComport=2\nEmpty=\nNegative=-3\nDigits=12abc\nText=C:\\FAX\n", f);
    dos::fclose(f);
    const char* path = file.c_str();
    EXPECT_EQ(GetPrivateProfileInt("vantrel", "Comport", 4, path), 2u);
    EXPECT_EQ(GetPrivateProfileInt("VANTREL", "comport", 4, path), 2u) << "names without case";
    EXPECT_EQ(GetPrivateProfileInt("vantrel", "Empty", 4, path), 4u) << "empty gives the default";
    // The result is unsigned and 16 bits wide: -3 comes back as 65536 - 3 = 65533. A caller that
    // wants the sign must cast to int16_t, as read_int in the settings does.
    EXPECT_EQ(GetPrivateProfileInt("vantrel", "Negative", 0, path), 65533u);
    // Reading stops at the first character that is no digit, so "12abc" counts as 12 and not as a
    // missing value.
    EXPECT_EQ(GetPrivateProfileInt("vantrel", "Digits", 0, path), 12u);
    EXPECT_EQ(GetPrivateProfileInt("vantrel", "Missing", 7, path), 7u);
    EXPECT_EQ(GetPrivateProfileInt("other", "Comport", 9, path), 9u);
    char text[8];
    // The result counts the characters copied without the terminator.
    EXPECT_EQ(GetPrivateProfileString("vantrel", "Text", "none", text, sizeof text, path), 6);
    EXPECT_STREQ(text, "C:\\FAX");
    // The size includes the terminator, so 2 leaves room for one character.
    EXPECT_EQ(GetPrivateProfileString("vantrel", "Comport", "", text, 2, path), 1) << "cut";
    EXPECT_STREQ(text, "2");
    // A default that stands in for a missing key is copied and counted like a value from the file.
    EXPECT_EQ(GetPrivateProfileString("vantrel", "Missing", "none", text, sizeof text, path), 4);
    EXPECT_STREQ(text, "none");
  });
}

TEST(ProfileContract, AWriteReplacesOneValueAndKeepsTheRest) {
  contract::run_program([] {
    const std::string file = contract::scratch_path("W.INI");
    const char* path = file.c_str();
    EXPECT_TRUE(WritePrivateProfileString("vantrel", "Unreadmessages", "0", path));
    EXPECT_TRUE(WritePrivateProfileString("vantrel", "Comport", "2", path));
    // Section and key match without case here too, so this must change the first entry to 1 and
    // leave Comport alone.
    EXPECT_TRUE(WritePrivateProfileString("VANTREL", "unreadmessages", "1", path));
    EXPECT_EQ(GetPrivateProfileInt("vantrel", "Unreadmessages", 9, path), 1u);
    EXPECT_EQ(GetPrivateProfileInt("vantrel", "Comport", 9, path), 2u);
    EXPECT_FALSE(WritePrivateProfileString("vantrel", "Bad=Key", "1", path));
    // The write succeeds, but the value ends at the line break. The byte check after the run shows
    // that the rest never reaches the file, not merely that it cannot be read as a key.
    EXPECT_TRUE(WritePrivateProfileString("vantrel", "Line", "one\r\nExtra=1", path));
    EXPECT_EQ(GetPrivateProfileInt("vantrel", "Extra", 0, path), 0u)
        << "a value cannot add a line of its own";
  });
  // Read as raw bytes once the run is over, because a text stream would hide whether the line ends
  // are CR LF.
  std::string bytes = contract::scratch_bytes("W.INI");
  EXPECT_NE(bytes.find("[vantrel]\r\n"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("Extra"), std::string::npos) << bytes;
}

TEST(StreamContract, AppendStoresCrLfAndReadingDropsCrAndStopsAtCtrlZ) {
  contract::run_program([] {
    const std::string file = contract::scratch_path("LOG.TXT");
    dos::FILE* f = dos::fopen(file.c_str(), "a+");
    ASSERT_NE(f, nullptr);
    dos::fputs("one\ntwo\n", f);
    dos::fclose(f);
    // Opened again, an "a+" stream reads from the start of the file, although its writes go to the
    // end.
    f = dos::fopen(file.c_str(), "a+");
    ASSERT_NE(f, nullptr);
    char line[16];
    ASSERT_NE(dos::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "one\n");
    // The stream turns from reading to writing and back with no seek between. The append must not
    // disturb the read position, so the next fgets still gives the second line.
    dos::fputs(
        "three\x1A"
        "hidden\n",
        f);  // written at the end whatever the read position
    ASSERT_NE(dos::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "two\n");
    dos::fclose(f);
    f = dos::fopen(file.c_str(), "a+");
    // The third line is "three", cut short by Ctrl-Z: text without a line end still counts as a
    // line.
    int lines = 0;
    while (dos::fgets(line, sizeof line, f) != nullptr) ++lines;
    EXPECT_EQ(lines, 3) << "Ctrl-Z ends the file";
    dos::fclose(f);
  });
  // Ctrl-Z is stored like any other character and what follows it stays on the disk; only reading
  // stops there.
  EXPECT_EQ(contract::scratch_bytes("LOG.TXT"), "one\r\ntwo\r\nthree\x1Ahidden\r\n");
}

TEST(StreamContract, BlockReadsGiveTheTextAsLineReadsDoAcrossLineEnds) {
  contract::run_program([] {
    const std::string file = contract::scratch_path("BLOCK.TXT");
    dos::FILE* f = dos::fopen(file.c_str(), "a+");
    ASSERT_NE(f, nullptr);
    dos::fputs("one\ntwo\rthree\n\x1A"
               "hidden\n",
               f);
    char block[6];
    std::string text;
    for (int got; (got = dos::fread(block, sizeof block, f)) > 0;) {
      ASSERT_LE(got, static_cast<int>(sizeof block));
      text.append(block, static_cast<size_t>(got));
    }
    EXPECT_EQ(text, "one\ntwothree\n") << "every CR dropped, Ctrl-Z ends the text";
    EXPECT_EQ(dos::fread(block, sizeof block, f), 0);
    EXPECT_EQ(dos::fseek(f, 0, SEEK_SET), 0);
    EXPECT_EQ(dos::fread(block, 0, f), 0);
    char line[16];
    ASSERT_EQ(dos::fread(block, 2, f), 2);
    ASSERT_NE(dos::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "e\n") << "a line read goes on where the block read stopped";
    dos::fclose(f);
  });
}

}  // namespace
