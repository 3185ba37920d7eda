// The light decision: the inbox size, the upload directory, the start-up blink, the upload
// notice and the Verbose light messages, seen on RTS and in the log file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/light_run.h"

namespace {

using light_test::Outcome;

/// The monitor with only the message light on and no fax program, stopped by the user at
/// 29.5 s; the start-up blink is over at 14 s.
Outcome run_light(const std::string& setup,
                  const std::string& timeline = "at 29500ms user close\n") {
  return light_test::run(
      "cwd C:\\\n"
      "ini MessageFunction=1\n" +
      setup + "start\n" + timeline);
}

struct InboxCase {
  const char* name;
  const char* inbox_min;  ///< the InboxMin value, empty for none
  int size;               ///< bytes in C:\FAX\INBOX.DAT, -1 for no file
  const char* shown;
};

void PrintTo(const InboxCase& c, std::ostream* os) {
  *os << c.name;
}

const InboxCase kInboxCases[] = {
    {"EmptyFileAtZero", "0", 0, "red"},
    {"OneByteAtZero", "0", 1, "blink 1000"},
    {"ExactlyTheThreshold", "1000", 1000, "red"},
    {"OneAboveTheThreshold", "1000", 1001, "blink 1000"},
    {"MissingFileCountsAsEmpty", "0", -1, "red"},
    {"NegativeThresholdWithoutFile", "-5", -1, "blink 1000"},
    // 40000 is held in 16 bits as -25536.
    {"ThresholdAbove32767WithoutFile", "40000", -1, "blink 1000"},
    {"ThresholdAbove32767WithFile", "40000", 30000, "blink 1000"},
};

class InboxTest : public ::testing::TestWithParam<InboxCase> {};

TEST_P(InboxTest, BlinksOnlyAboveTheThreshold) {
  const InboxCase& c = GetParam();
  std::string setup = "dir C:\\FAX\nini Inbox=C:\\FAX\\INBOX.DAT\n";
  if (c.inbox_min[0] != '\0')
    setup += std::string("ini InboxMin=") + c.inbox_min + "\n";
  if (c.size >= 0)
    setup += "file C:\\FAX\\INBOX.DAT \"" + std::string(c.size, 'x') + "\"\n";
  Outcome o = run_light(setup);
  EXPECT_EQ(o.light_shown(15000, 29000), c.shown) << o.trace_text();
}

INSTANTIATE_TEST_SUITE_P(Light, InboxTest, ::testing::ValuesIn(kInboxCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Light, NoInboxSettingNoInboxWatch) {
  Outcome o = run_light("ini InboxMin=-5\n");
  // Without Inbox the size is 0, still above a negative threshold.
  EXPECT_EQ(o.light_shown(15000, 29000), "blink 1000");
  Outcome quiet = run_light("");
  EXPECT_EQ(quiet.light_shown(15000, 29000), "red");
}

struct UploadCase {
  const char* name;
  const char* setup;  ///< disk and settings statements
  const char* shown;
};

void PrintTo(const UploadCase& c, std::ostream* os) {
  *os << c.name;
}

const UploadCase kUploadCases[] = {
    {"IgnoredNameInAnyCase",
     "file C:\\UP\\A.TXT \"a\"\nfile C:\\UP\\README.TXT \"r\"\nini Uploadignore=readme.txt\n",
     "blink 1000"},
    {"OnlyTheIgnoredName", "file C:\\UP\\README.TXT \"r\"\nini Uploadignore=ReadMe.Txt\n", "red"},
    {"EmptyIgnoreCountsEveryFile", "file C:\\UP\\README.TXT \"r\"\n", "blink 1000"},
    {"OnlyASubdirectory", "dir C:\\UP\\INCOMING\n", "red"},
    {"OnlyHiddenAndSystemFiles",
     "file C:\\UP\\H.TXT \"h\"\nattrib C:\\UP\\H.TXT hidden\n"
     "file C:\\UP\\S.TXT \"s\"\nattrib C:\\UP\\S.TXT system\n",
     "red"},
    {"ReadOnlyFileCounts", "file C:\\UP\\R.TXT \"r\"\nattrib C:\\UP\\R.TXT readonly\n",
     "blink 1000"},
    {"EmptyDirectory", "", "red"},
};

class UploadTest : public ::testing::TestWithParam<UploadCase> {};

TEST_P(UploadTest, CountsNormalFilesButTheIgnoredOne) {
  const UploadCase& c = GetParam();
  Outcome o = run_light(std::string("dir C:\\UP\nini Uploaddir=C:\\UP\\\n") + c.setup);
  EXPECT_EQ(o.light_shown(15000, 29000), c.shown) << o.trace_text();
}

INSTANTIATE_TEST_SUITE_P(Light, UploadTest, ::testing::ValuesIn(kUploadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The pattern is the value followed by "*.*": without a closing backslash it names files
// beside the directory, not in it.
TEST(Light, UploaddirWithoutBackslashIsAPrefix) {
  Outcome inside = run_light("dir C:\\UP\nfile C:\\UP\\A.TXT \"a\"\nini Uploaddir=C:\\UP\n");
  EXPECT_EQ(inside.light_shown(15000, 29000), "red");
  Outcome beside = run_light("file C:\\UPDATE.TXT \"u\"\nini Uploaddir=C:\\UP\n");
  EXPECT_EQ(beside.light_shown(15000, 29000), "blink 1000");
}

TEST(Light, OneUploadNoticePerEpisode) {
  Outcome o = run_light("dir C:\\UP\nini Uploaddir=C:\\UP\\\nfile C:\\UP\\OLD.TXT \"o\"\n",
                        "at 20s delete C:\\UP\\OLD.TXT\n"
                        "at 30s file C:\\UP\\NEW.TXT \"n\"\n"
                        "at 40s file C:\\UP\\MORE.TXT \"m\"\n"
                        "at 50s delete C:\\UP\\NEW.TXT\n"
                        "at 59500ms user close\n");
  // The file that lay there at start is never reported; the one that came after an empty scan
  // is, once, however many follow while files stay.
  EXPECT_EQ(o.log_count("\n*** New file(s) uploaded to public disk from phone-line at "), 1)
      << o.log;
  std::vector<int64_t> notices;
  for (const light_test::Event& e : o.events) {
    if (e.text.find("New file(s) uploaded") != std::string::npos)
      notices.push_back(e.time);
  }
  ASSERT_EQ(notices.size(), 1u) << o.trace_text();
  EXPECT_GT(notices[0], 30000);
  EXPECT_LE(notices[0], 33000);
}

TEST(Light, NewEpisodeAfterTheDirectoryEmptied) {
  Outcome o = run_light("dir C:\\UP\nini Uploaddir=C:\\UP\\\n",
                        "at 20s file C:\\UP\\A.TXT \"a\"\n"
                        "at 30s delete C:\\UP\\A.TXT\n"
                        "at 40s file C:\\UP\\B.TXT \"b\"\n"
                        "at 59500ms user close\n");
  EXPECT_EQ(o.log_count("\n*** New file(s) uploaded to public disk from phone-line at "), 2)
      << o.log;
}

TEST(Light, FirstBlinkPhaseAfterStartShowsNoChange) {
  Outcome o = run_light("");
  std::vector<int64_t> changes = o.times_of("rts ");
  ASSERT_FALSE(changes.empty()) << o.trace_text();
  // The first toggle at 3 s finds the light marked red and sets green, which it already is.
  EXPECT_EQ(o.events_of("rts ").front().text, "rts 1");
  EXPECT_EQ(changes.front(), 4000);
  EXPECT_EQ(o.light_shown(3500, 13500), "blink 1000");
}

TEST(Light, VerboseLogsEveryLightSetting) {
  Outcome o = run_light("ini Verbose=1\nwindow rm \"BitFax Receive Manager\" menu=\"Cancel\"\n");
  // Ticks 1 to 11 (3 s to 13 s) toggle, starting with green; tick 12 at 14 s and the five
  // ticks after it set green; the stop sets red.
  EXPECT_EQ(o.log_count("LED is now GREEN\n"), 6 + 1 + 5) << o.log;
  EXPECT_EQ(o.log_count("LED is now RED\n"), 5 + 1);
  EXPECT_EQ(o.light_shown(15000, 29000), "green");
}

TEST(Light, CallBeingAnsweredBlinksFast) {
  Outcome o = run_light("window rm \"BitFax Receive Manager\" menu=\"Cancel\"\n",
                        "at 20s text rm \"Receive Manager - Answering\"\n"
                        "at 30s text rm \"BitFax Receive Manager\"\n"
                        "at 49500ms user close\n");
  EXPECT_EQ(o.light_shown(15000, 19900), "green");
  EXPECT_EQ(o.light_shown(23100, 30000), "blink 250") << o.trace_text();
  EXPECT_EQ(o.light_shown(34000, 49000), "green");
}

TEST(Light, MessageFunctionOffNeverDrivesTheLight) {
  Outcome o = light_test::run(
      "cwd C:\\\n"
      "ini MessageFunction=0\n"
      "window s \"Receive Status\"\n"
      "start\n"
      "at 20s user close\n");
  EXPECT_EQ(o.times_of("rts "), std::vector<int64_t>{20000}) << o.trace_text();
}

}  // namespace
