// The DOS view of a host folder: paths, names without regard to case, the current directory,
// the directory search with its attribute filter and 8.3 names, and file sizes.
#include "platform/common/dos_disk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "platform/common/dos_disk_parts.h"
#include "platform/common/dos_names.h"
#include "platform/sim/sim_disk.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_folder.h"

namespace {

// GoogleTest builds a new fixture for each test, so every test starts on a drive C: of its own in
// a new temporary folder.
class DiskTest : public ::testing::Test {
 protected:
  DiskTest() : sim(folder / "c"), disk(sim.dos()) { disk.set_observer(nullptr); }

  std::string drive_c() const { return folder / "c"; }

  // The order of these three matters: members are built as declared, and sim needs folder for its
  // path while disk is bound to what sim.dos() returns. Destruction runs backwards, so sim ends
  // before its folder does.
  support::TempFolder folder;
  sim::SimDisk sim;
  DosDisk& disk;
};

// ---- Paths ------------------------------------------------------------------------------------

struct PathCase {
  const char* path;
  const char* dos;  ///< null: not a path on this disk
};

// DiskTest already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class PathTest : public DiskTest, public ::testing::WithParamInterface<PathCase> {};

// Relative forms are resolved from C:\VANTREL, which must therefore be current before the look-up.
// UP\SUB and Mixed.Txt are really there, so that both existing and missing names are covered.
TEST_P(PathTest, LocatesInsideTheDrive) {
  sim.make_dir("C:\\UP\\SUB");
  sim.make_dir("C:\\VANTREL");
  support::write_bytes(drive_c() + "/Mixed.Txt", "x");
  ASSERT_EQ(disk.chdir("C:\\VANTREL"), 0);

  auto place = disk.locate(GetParam().path);
  if (GetParam().dos == nullptr) {
    EXPECT_FALSE(place.has_value());
    return;
  }
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(DosDisk::dos_text(place->drive, place->names), GetParam().dos);
  // rfind with position 0 can match only at the start, so this checks that the host path begins
  // with the drive's folder.
  EXPECT_EQ(place->host.rfind(drive_c(), 0), 0u) << place->host;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PathTest,
    ::testing::Values(PathCase{"C:\\", "C:\\"}, PathCase{"\\", "C:\\"},
                      PathCase{"C:", "C:\\VANTREL"}, PathCase{"LOG.TXT", "C:\\VANTREL\\LOG.TXT"},
                      PathCase{"new.txt", "C:\\VANTREL\\NEW.TXT"}, PathCase{"..\\UP", "C:\\UP"},
                      PathCase{"c:/up/sub/", "C:\\UP\\SUB"},
                      PathCase{"C:\\UP\\.\\SUB\\..\\SUB", "C:\\UP\\SUB"},
                      PathCase{"\\mixed.txt", "C:\\Mixed.Txt"},
                      PathCase{"C:..\\..\\..\\..\\etc\\passwd", "C:\\ETC\\PASSWD"},
                      PathCase{"\\..\\..\\..", "C:\\"},
                      PathCase{"C:\\\\UP\\\\\\SUB", "C:\\UP\\SUB"}, PathCase{"D:\\X", nullptr},
                      PathCase{"1:\\X", nullptr}, PathCase{"", nullptr}),
    [](const auto& info) { return support::indexed_case_name(info.param.path, info.index); });

// The current directory is still the root here, so each ".." already has nowhere to go. The file
// is looked for both in the drive's folder and one level above it, where a climb out of the drive
// would have left it.
TEST_F(DiskTest, DotDotInASettingCannotReachOutsideTheDrive) {
  dos::FILE* f = disk.fopen("..\\..\\..\\OUTSIDE.TXT", "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(disk.fclose(f), 0);
  EXPECT_TRUE(std::filesystem::exists(drive_c() + "/OUTSIDE.TXT"));
  EXPECT_FALSE(std::filesystem::exists(folder / "OUTSIDE.TXT"));
  EXPECT_EQ(disk.chdir("C:\\..\\.."), 0);
  char cwd[132];
  EXPECT_STREQ(disk.getcwd(cwd, sizeof cwd), "C:\\");
}

// The look-up ignores case but reports the host's spelling. For the short name, "long name
// file.text" loses its blanks, keeps six letters before ~1 and has its extension cut to three:
// LONGNA~1.TEX.
TEST_F(DiskTest, NamesAreFoundWithoutRegardToCase) {
  support::write_bytes(drive_c() + "/Report.Txt", "12345");
  support::write_bytes(drive_c() + "/long name file.text", "1");
  auto place = disk.locate("C:\\REPORT.TXT");
  ASSERT_TRUE(place && place->exists);
  EXPECT_EQ(place->names.back(), "Report.Txt");
  // A listed short name opens the file it stands for.
  place = disk.locate("c:\\longna~1.tex");
  ASSERT_TRUE(place && place->exists);
  EXPECT_EQ(place->names.back(), "long name file.text");
}

// The two files can exist side by side only on a host file system that tells case apart; elsewhere
// the second write would replace the first.
TEST_F(DiskTest, ANameAsWrittenWinsOverOthersThatDifferInCase) {
  support::write_bytes(drive_c() + "/a.txt", "lower");
  support::write_bytes(drive_c() + "/A.TXT", "upper");
  EXPECT_EQ(disk.locate("a.txt")->names.back(), "a.txt");
  EXPECT_EQ(disk.locate("A.TXT")->names.back(), "A.TXT");
  EXPECT_EQ(disk.locate("a.TXT")->names.back(), "A.TXT");  // the first in host order
}

// The path is well formed, so locate still returns a place, with both flags false. Mode "a+" would
// normally create a missing file, so the null stream shows that nothing is created beneath a file.
TEST_F(DiskTest, AFileInThePathIsNoFolder) {
  sim.write_file("C:\\FILE", "x");
  auto place = disk.locate("C:\\FILE\\INNER.TXT");
  ASSERT_TRUE(place.has_value());
  EXPECT_FALSE(place->exists);
  EXPECT_FALSE(place->parent_exists);
  EXPECT_EQ(disk.fopen("C:\\FILE\\INNER.TXT", "a+"), nullptr);
}

// Listings are kept between look-ups; each change to a folder must still be seen by the next
// one. A listing is trusted only once its folder has been left alone for a moment, so every
// change here comes after such a moment, to reach the kept listing.
TEST_F(DiskTest, KeptListingsFollowEachChangeOfTheirFolder) {
  sim.may_change_outside("C:\\");  // this test changes the drive from the host
  const std::string deep = drive_c() + "/Deep/Er";
  support::write_bytes(deep + "/Report.Txt", "1");
  const auto settled = [] { std::this_thread::sleep_for(std::chrono::milliseconds(40)); };
  // Gives the path in the host's spelling, which is how the test tells a fresh listing from an old
  // one. A path that is not valid and a file that is not there both give "(none)".
  const auto spelt = [&](const char* path) {
    auto place = disk.locate(path);
    if (!place || !place->exists)
      return std::string("(none)");
    return DosDisk::dos_text(place->drive, place->names);
  };
  settled();
  EXPECT_EQ(spelt("C:\\DEEP\\ER\\REPORT.TXT"), "C:\\Deep\\Er\\Report.Txt");
  EXPECT_EQ(spelt("C:\\DEEP\\ER\\REPORT.TXT"), "C:\\Deep\\Er\\Report.Txt");
  // Only the case changes, so the DOS name still matches either way; an outdated listing would
  // show itself by the old spelling alone.
  std::filesystem::rename(deep + "/Report.Txt", deep + "/rePORT.txt");
  EXPECT_EQ(spelt("C:\\DEEP\\ER\\REPORT.TXT"), "C:\\Deep\\Er\\rePORT.txt");
  settled();
  EXPECT_EQ(spelt("C:\\DEEP\\ER\\REPORT.TXT"), "C:\\Deep\\Er\\rePORT.txt");
  support::write_bytes(deep + "/REPORT.TXT", "2");  // the name as written now wins
  EXPECT_EQ(spelt("C:\\deep\\er\\REPORT.TXT"), "C:\\Deep\\Er\\REPORT.TXT");
  settled();
  // Neither host name is spelt "report.txt", so the first in host order is taken: REPORT.TXT comes
  // before rePORT.txt because a capital R sorts before a small one.
  EXPECT_EQ(spelt("C:\\deep\\er\\report.txt"), "C:\\Deep\\Er\\REPORT.TXT");
  std::filesystem::remove(deep + "/REPORT.TXT");
  EXPECT_EQ(spelt("C:\\deep\\er\\report.txt"), "C:\\Deep\\Er\\rePORT.txt");
  settled();
  EXPECT_EQ(spelt("c:\\deep\\er\\report.txt"), "C:\\Deep\\Er\\rePORT.txt");
  // Renaming the upper folder leaves the contents of Er untouched, so this checks that what was
  // kept for Deep\Er is no longer reached by its old path.
  std::filesystem::rename(drive_c() + "/Deep", drive_c() + "/DEEP2");
  EXPECT_EQ(spelt("C:\\deep\\er\\report.txt"), "(none)");
  EXPECT_EQ(spelt("C:\\deep2\\er\\report.txt"), "C:\\DEEP2\\Er\\rePORT.txt");
  settled();
  std::filesystem::remove(drive_c() + "/DEEP2/Er/rePORT.txt");
  EXPECT_EQ(spelt("C:\\deep2\\er\\report.txt"), "(none)");
  // The 8.3 form follows the folder too: a second long name takes ~2.
  support::write_bytes(drive_c() + "/DEEP2/Er/long name one.txt", "1");
  settled();
  EXPECT_EQ(spelt("C:\\DEEP2\\ER\\LONGNA~1.TXT"), "C:\\DEEP2\\Er\\long name one.txt");
  // The numbers follow the sorted listing, not the age of the files: "long name and more" sorts
  // before "long name one", so the new file takes ~1 and the file that held ~1 a moment ago moves
  // to ~2.
  support::write_bytes(drive_c() + "/DEEP2/Er/long name and more.txt", "1");
  EXPECT_EQ(spelt("C:\\DEEP2\\ER\\LONGNA~1.TXT"), "C:\\DEEP2\\Er\\long name and more.txt");
  EXPECT_EQ(spelt("C:\\DEEP2\\ER\\LONGNA~2.TXT"), "C:\\DEEP2\\Er\\long name one.txt");
}

TEST_F(DiskTest, AnUploadFolderListedAgainShowsWhatCameAndWent) {
  sim.make_dir("C:\\UP");
  sim.may_change_outside("C:\\UP");  // this test writes it from the host
  // Walks a whole search with attribute 0, so only ordinary files are collected. The set makes the
  // comparison independent of listing order.
  const auto names = [&] {
    std::set<std::string> seen;
    dos::ffblk block;
    for (int r = disk.findfirst("C:\\UP\\*.*", &block, 0); r == 0; r = disk.findnext(&block))
      seen.insert(block.ff_name);
    return seen;
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_TRUE(names().empty());
  // The second look at the empty folder may be answered from the kept listing; an empty result has
  // to be repeated as faithfully as a full one.
  EXPECT_TRUE(names().empty());
  support::write_bytes(drive_c() + "/UP/a.txt", "1");
  EXPECT_EQ(names(), (std::set<std::string>{"A.TXT"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(names(), (std::set<std::string>{"A.TXT"}));
  std::filesystem::rename(drive_c() + "/UP/a.txt", drive_c() + "/UP/b.txt");
  EXPECT_EQ(names(), (std::set<std::string>{"B.TXT"}));
}

// ---- Looks at folders that nothing has changed ------------------------------------------------

/// What the monitor's light looks at on every scan: the inbox's size and the upload folder.
class UnchangedFolderTest : public DiskTest {
 protected:
  // Runs after DiskTest's constructor, so sim is ready. The inbox starts with one byte and the
  // upload folder empty, which is the Look{1, {}} that the tests start from.
  UnchangedFolderTest() {
    sim.write_file("C:\\FAX\\INBOX.DAT", "x");
    sim.make_dir("C:\\UP");
  }
  struct Look {
    LONG inbox = -1;  ///< -1: it cannot be opened
    std::set<std::string> uploads;
    // The defaulted comparison covers both fields, and GoogleTest finds PrintTo by argument lookup
    // to show a Look readably when an expectation fails.
    bool operator==(const Look&) const = default;
    friend void PrintTo(const Look& l, std::ostream* out) {
      *out << "inbox " << l.inbox << ", uploads " << ::testing::PrintToString(l.uploads);
    }
  };
  // Takes the inbox size from a seek to its end (origin 2) and the uploads from a search with
  // attribute 0. It changes nothing on the disk, so two calls in a row must agree.
  Look look() {
    Look seen;
    OFSTRUCT of;
    HFILE file = disk.OpenFile("C:\\FAX\\INBOX.DAT", &of, OF_READ);
    if (file != HFILE_ERROR) {
      seen.inbox = disk._llseek(file, 0, 2);
      // Origin 1 counts from the current position, so one byte back from the end gives size - 1.
      // Origin 0 counts from the start, where -1 lies before the file and the seek must fail with
      // -1.
      EXPECT_EQ(disk._llseek(file, -1, 1), seen.inbox - 1);
      EXPECT_EQ(disk._llseek(file, -1, 0), -1);
      disk._lclose(file);
    }
    dos::ffblk block;
    for (int r = disk.findfirst("C:\\UP\\*.*", &block, 0); r == 0; r = disk.findnext(&block))
      seen.uploads.insert(block.ff_name);
    return seen;
  }
  // Writes past both sim and disk, straight into the host folder, so neither of them is told of
  // the change.
  void write_on_host(const std::string& path, const std::string& bytes) {
    support::write_bytes(drive_c() + path, bytes);
  }
};

TEST_F(UnchangedFolderTest, IsAnsweredAsBeforeAndEveryChangeOfThePcIsSeen) {
  EXPECT_EQ(look(), (Look{1, {}}));
  // One change and the look expected after it; change returns false when it could not be made,
  // which ends the test at that step.
  struct Step {
    const char* what;
    std::function<bool()> change;
    Look after;
  };
  // Writes as a program does, through the disk's own stream calls instead of sim's. The && chain
  // stops at the first failure, so true means that the stream was opened, written and closed.
  auto program_writes = [this](const char* path, const char* mode, const char* text) {
    dos::FILE* stream = disk.fopen(path, mode);
    return stream != nullptr && disk.fputs(text, stream) == 0 && disk.fclose(stream) == 0;
  };
  // Shared by two steps through capture by reference: one opens the stream and the next closes it,
  // so those steps must stay in this order.
  dos::FILE* kept = nullptr;
  // The steps build on each other, so each expected look depends on all those before it. The inbox
  // goes from 1 byte to 3 with "yz", is set to 10, grows to 13 with "abc" and to 14 with "d". A
  // hidden file and a folder both drop out of the uploads, as the search asks for ordinary files
  // only.
  const Step steps[] = {
      {"append", [&] { return sim.append_file("C:\\FAX\\INBOX.DAT", "yz"); }, {3, {}}},
      {"size", [&] { return sim.set_size("C:\\FAX\\INBOX.DAT", 10); }, {10, {}}},
      {"file", [&] { return sim.write_file("C:\\UP\\A.TXT", "a"); }, {10, {"A.TXT"}}},
      {"a program's new file", [&] { return program_writes("C:\\UP\\B.TXT", "w", "b"); },
       {10, {"A.TXT", "B.TXT"}}},
      {"a program's append", [&] { return program_writes("C:\\FAX\\INBOX.DAT", "a", "abc"); },
       {13, {"A.TXT", "B.TXT"}}},
      {"attrib", [&] { return sim.set_attrib("C:\\UP\\A.TXT", "hidden"); }, {13, {"B.TXT"}}},
      {"delete", [&] { return sim.delete_file("C:\\UP\\B.TXT"); }, {13, {}}},
      // The stream keeps what it is given until it is closed; the look between sees the file.
      {"a program's stream, open",
       [&] {
         kept = disk.fopen("C:\\FAX\\INBOX.DAT", "a");
         return kept != nullptr && disk.fputs("d", kept) == 0;
       },
       {13, {}}},
      {"and closed", [&] { return disk.fclose(kept) == 0; }, {14, {}}},
      {"a profile file",
       [&] { return disk.WritePrivateProfileString("s", "k", "v", "C:\\UP\\P.INI") != 0; },
       {14, {"P.INI"}}},
      {"unreadable", [&] { return sim.make_unopenable("C:\\FAX\\INBOX.DAT"); },
       {-1, {"P.INI"}}},
      {"folder", [&] { return sim.replace_by_folder("C:\\UP\\P.INI"); }, {-1, {}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(step.change());
    EXPECT_EQ(look(), step.after);
    // The first look after a change must notice it; this one finds nothing changed since and must
    // give the same answer.
    EXPECT_EQ(look(), step.after);  // and again, as it was seen
  }
}

// The value tells which writing was read: 1, 3 and 4 come from the simulated PC and are seen at
// once, while 2 is written behind its back and must not appear.
TEST_F(UnchangedFolderTest, AProfileFileIsReadAgainAfterEachChangeOfThePc) {
  const char* ini = "C:\\UP\\P.INI";
  ASSERT_TRUE(disk.WritePrivateProfileString("s", "k", "1", ini));
  EXPECT_EQ(disk.GetPrivateProfileInt("s", "k", 0, ini), 1u);
  write_on_host("/UP/P.INI", "[s]\r\nk=2\r\n");  // nothing of the PC's: not looked at
  EXPECT_EQ(disk.GetPrivateProfileInt("s", "k", 0, ini), 1u);
  ASSERT_TRUE(sim.write_file(ini, "[s]\r\nk=3\r\n"));
  EXPECT_EQ(disk.GetPrivateProfileInt("s", "k", 0, ini), 3u);
  ASSERT_TRUE(disk.WritePrivateProfileString("s", "k", "4", ini));
  EXPECT_EQ(disk.GetPrivateProfileInt("s", "k", 0, ini), 4u);
}

// Shows both sides of the mark: a host change goes unseen in an unmarked folder, and marking that
// folder brings even the earlier change into view.
TEST_F(UnchangedFolderTest, AFolderThatMayChangeFromOutsideIsReadAtEveryLook) {
  EXPECT_EQ(look(), (Look{1, {}}));
  // Nothing of the PC's has touched the folders: the host is not asked again.
  write_on_host("/UP/OUTSIDE.TXT", "o");
  EXPECT_EQ(look(), (Look{1, {}}));

  ASSERT_TRUE(sim.may_change_outside("C:\\UP"));
  // The mark belongs to folders; for a file the call is refused.
  EXPECT_FALSE(sim.may_change_outside("C:\\FAX\\INBOX.DAT"));
  EXPECT_EQ(look(), (Look{1, {"OUTSIDE.TXT"}}));
  std::filesystem::remove(drive_c() + "/UP/OUTSIDE.TXT");
  EXPECT_EQ(look(), (Look{1, {}}));
}

// ---- The scenario's changes to the simulated disk ----------------------------------------------

TEST_F(DiskTest, ScenarioChangesMakeFoldersAsNeeded) {
  EXPECT_TRUE(sim.write_file("C:\\A\\B\\c.txt", "one"));
  // The append finds the file in spite of the different case. The host file is C.TXT although it
  // was first written as c.txt, since sim gives new names in capitals.
  EXPECT_TRUE(sim.append_file("c:\\a\\b\\C.TXT", "two"));
  EXPECT_TRUE(sim.append_file("C:\\NEW\\D.TXT", "d"));
  EXPECT_EQ(support::read_bytes(drive_c() + "/A/B/C.TXT"), "onetwo");
  EXPECT_EQ(support::read_bytes(drive_c() + "/NEW/D.TXT"), "d");
  // Three refusals follow: the target is a folder, a file stands where a folder is needed, and the
  // drive is not mapped. In the last case host_path gives an empty string.
  EXPECT_FALSE(sim.write_file("C:\\A\\B", "a folder"));
  EXPECT_FALSE(sim.write_file("C:\\A\\B\\C.TXT\\E.TXT", "under a file"));
  EXPECT_FALSE(sim.write_file("Q:\\X.TXT", ""));
  EXPECT_EQ(sim.host_path("Q:\\X.TXT"), "");
  // canonical resolves symbolic links, so the comparison also holds when the temporary folder is
  // reached through one.
  EXPECT_EQ(sim.host_path("c:\\a\\b\\c.txt"),
            std::filesystem::canonical(drive_c()).string() + "/A/B/C.TXT");
}

TEST_F(DiskTest, SetSizeTruncatesOrExtendsWithZeros) {
  ASSERT_TRUE(sim.write_file("C:\\F.DAT", "abcdef"));
  EXPECT_TRUE(sim.set_size("C:\\F.DAT", 3));
  EXPECT_EQ(support::read_bytes(drive_c() + "/F.DAT"), "abc");
  EXPECT_TRUE(sim.set_size("C:\\F.DAT", 5));
  // The explicit length 5 is needed, as a plain literal would end at the first zero byte. The
  // zeros also show that the "de" cut off before does not come back.
  EXPECT_EQ(support::read_bytes(drive_c() + "/F.DAT"), std::string("abc\0\0", 5));
  EXPECT_FALSE(sim.set_size("C:\\F.DAT", -1));
  EXPECT_FALSE(sim.set_size("C:\\WINDOWS", 1));
}

TEST_F(DiskTest, AttributesAndDeletion) {
  sim.write_file("C:\\UP\\A.TXT", "");
  // Marks add up: after hidden and readonly the file carries both beside the archive bit, and
  // "normal" takes both away again. The first search needs FA_HIDDEN, or it would not list the
  // file at all.
  EXPECT_TRUE(sim.set_attrib("C:\\UP\\A.TXT", "hidden"));
  EXPECT_TRUE(sim.set_attrib("C:\\UP\\A.TXT", "readonly"));
  dos::ffblk block;
  ASSERT_EQ(disk.findfirst("C:\\UP\\*.*", &block, dos::FA_HIDDEN), 0);
  EXPECT_EQ(block.ff_attrib, dos::FA_HIDDEN | dos::FA_RDONLY | dos::FA_ARCH);
  EXPECT_TRUE(sim.set_attrib("C:\\UP\\A.TXT", "normal"));
  ASSERT_EQ(disk.findfirst("C:\\UP\\*.*", &block, 0), 0);
  EXPECT_EQ(block.ff_attrib, dos::FA_ARCH);
  EXPECT_FALSE(sim.set_attrib("C:\\UP\\A.TXT", "archive-ish"));
  EXPECT_FALSE(sim.set_attrib("C:\\UP\\MISSING.TXT", "hidden"));

  // Hidden once more before deletion, so that the last search, with attribute 0, can find the new
  // A.TXT only if the mark went with the old file.
  sim.set_attrib("C:\\UP\\A.TXT", "hidden");
  EXPECT_TRUE(sim.delete_file("C:\\UP\\a.txt"));
  EXPECT_FALSE(sim.delete_file("C:\\UP\\A.TXT"));
  EXPECT_FALSE(sim.delete_file("C:\\UP"));
  sim.write_file("C:\\UP\\A.TXT", "");  // a new file does not inherit the old marks
  ASSERT_EQ(disk.findfirst("C:\\UP\\*.*", &block, 0), 0);
  EXPECT_STREQ(block.ff_name, "A.TXT");
}

TEST_F(DiskTest, TheWindowsDirectoryHoldsWinCom) {
  EXPECT_EQ(disk.windows_dir(), "C:\\WINDOWS");
  EXPECT_TRUE(std::filesystem::is_regular_file(drive_c() + "/WINDOWS/WIN.COM"));
}

// ---- Drives and the current directory ---------------------------------------------------------

TEST_F(DiskTest, EachDriveKeepsItsOwnCurrentDirectory) {
  std::filesystem::create_directories(folder / "d/DATA");
  ASSERT_TRUE(disk.map_drive(3, folder / "d"));
  sim.make_dir("C:\\VANTREL");
  char cwd[132];

  // Drives count from 0 for A:, so 2 is C: and 3 is D:.
  EXPECT_EQ(disk.getdisk(), 2);
  EXPECT_EQ(disk.chdir("VANTREL"), 0);
  EXPECT_EQ(disk.chdir("D:\\DATA"), 0);  // changes D:'s directory, not the current drive
  EXPECT_STREQ(disk.getcwd(cwd, sizeof cwd), "C:\\VANTREL");
  // setdisk returns the number of drives whether or not it changed anything, so only getdisk tells
  // if the change took place.
  EXPECT_EQ(disk.setdisk(3), DosDisk::kDrives);
  EXPECT_STREQ(disk.getcwd(cwd, sizeof cwd), "D:\\DATA");
  EXPECT_EQ(disk.setdisk(25), DosDisk::kDrives);  // Z: is not mapped: nothing changes
  EXPECT_EQ(disk.getdisk(), 3);
  EXPECT_EQ(disk.setdisk(-1), DosDisk::kDrives);
  EXPECT_EQ(disk.getdisk(), 3);
  disk.setdisk(2);
  EXPECT_STREQ(disk.getcwd(cwd, sizeof cwd), "C:\\VANTREL");
}

TEST_F(DiskTest, ChdirToWhatIsNoFolderFailsAndKeepsTheDirectory) {
  sim.make_dir("C:\\VANTREL");
  sim.write_file("C:\\FILE.TXT", "");
  ASSERT_EQ(disk.chdir("C:\\VANTREL"), 0);
  // The word "null" is an ordinary name that happens not to exist; the null pointer is tried
  // separately below.
  for (const char* bad : {"C:\\MISSING", "C:\\FILE.TXT", "Q:\\", "", "null"})
    EXPECT_EQ(disk.chdir(bad), -1) << bad;
  EXPECT_EQ(disk.chdir(nullptr), -1);
  char cwd[132];
  EXPECT_STREQ(disk.getcwd(cwd, sizeof cwd), "C:\\VANTREL");
}

TEST_F(DiskTest, GetcwdGivesNullWhenTheBufferIsTooSmall) {
  sim.make_dir("C:\\VANTREL");
  disk.chdir("C:\\VANTREL");
  // C:\VANTREL has ten characters and needs an eleventh for the terminator. The earlier content
  // shows that a refused call writes nothing at all, not even a shortened path.
  char cwd[11] = "untouched";
  EXPECT_EQ(disk.getcwd(cwd, 10), nullptr);  // "C:\VANTREL" needs 11
  EXPECT_STREQ(cwd, "untouched");
  EXPECT_STREQ(disk.getcwd(cwd, 11), "C:\\VANTREL");
  EXPECT_EQ(disk.getcwd(nullptr, 11), nullptr);
}

TEST_F(DiskTest, TheCwdListenerFollowsTheCurrentDirectory) {
  sim.make_dir("C:\\VANTREL");
  std::string seen;
  // The listener is called once while it is being set, with the current host folder, so it need
  // not wait for the next chdir to know where it is.
  disk.set_cwd_listener([&](const std::string& host) { seen = host; });
  EXPECT_EQ(seen, std::filesystem::canonical(drive_c()).string());
  disk.chdir("C:\\VANTREL");
  EXPECT_EQ(seen, std::filesystem::canonical(drive_c()).string() + "/VANTREL");
}

// ---- The directory search ----------------------------------------------------------------------

std::vector<std::string> listing(DosDisk& disk, const char* pattern, int attrib) {
  std::vector<std::string> names;
  dos::ffblk block;
  // The block carries the search from findfirst to each findnext, so it must be the same one
  // throughout. A pattern that matches nothing and a search that fails both give an empty list.
  for (int r = disk.findfirst(pattern, &block, attrib); r == 0; r = disk.findnext(&block))
    names.emplace_back(block.ff_name);
  return names;
}

struct SearchCase {
  const char* pattern;
  int attrib;
  // Compared with the result in order as well as in content.
  std::vector<std::string> names;
};

class SearchTest : public DiskTest, public ::testing::WithParamInterface<SearchCase> {
 protected:
  // Gives UP one file of each kind of mark, a long name written from the host and a subfolder.
  // UPLOAD1.DAT lies in the root beside UP, so that "C:\UP*.*" can match a folder and a file
  // together.
  void SetUp() override {
    for (const char* name : {"A.TXT", "README.TXT", "HID.TXT", "SYS.TXT", "RO.TXT"})
      sim.write_file(std::string("C:\\UP\\") + name, "data");
    support::write_bytes(drive_c() + "/UP/Long File Name.text", "1");
    sim.make_dir("C:\\UP\\SUB");
    sim.write_file("C:\\UPLOAD1.DAT", "");
    sim.set_attrib("C:\\UP\\HID.TXT", "hidden");
    sim.set_attrib("C:\\UP\\SYS.TXT", "system");
    sim.set_attrib("C:\\UP\\RO.TXT", "readonly");
  }
};

TEST_P(SearchTest, ListsTheMatchingEntries) {
  EXPECT_EQ(listing(disk, GetParam().pattern, GetParam().attrib), GetParam().names);
}

using Names = std::vector<std::string>;
// Attribute bits add kinds of entries to the ordinary files instead of selecting only that kind,
// and a read-only file is listed without any bit. "." and ".." appear only when folders are asked
// for. FA_LABEL is the exception: alone it lists no files.
INSTANTIATE_TEST_SUITE_P(
    Patterns, SearchTest,
    ::testing::Values(
        SearchCase{"C:\\UP\\*.*", 0, Names{"A.TXT", "LONGFI~1.TEX", "README.TXT", "RO.TXT"}},
        SearchCase{"C:\\UP\\*.*", dos::FA_HIDDEN,
                   Names{"A.TXT", "HID.TXT", "LONGFI~1.TEX", "README.TXT", "RO.TXT"}},
        SearchCase{"C:\\UP\\*.*", dos::FA_SYSTEM,
                   Names{"A.TXT", "LONGFI~1.TEX", "README.TXT", "RO.TXT", "SYS.TXT"}},
        SearchCase{"C:\\UP\\*.*", dos::FA_DIREC,
                   Names{".", "..", "A.TXT", "LONGFI~1.TEX", "README.TXT", "RO.TXT", "SUB"}},
        SearchCase{"C:\\UP\\*.TXT", 0, Names{"A.TXT", "README.TXT", "RO.TXT"}},
        SearchCase{"c:/up/r?.*", 0, Names{"RO.TXT"}},
        SearchCase{"C:\\UP\\*", 0, Names{}},  // "*" alone matches names without an extension
        SearchCase{"C:\\UPLOAD*.*", 0, Names{"UPLOAD1.DAT"}},
        SearchCase{"C:\\UP*.*", dos::FA_DIREC, Names{"UP", "UPLOAD1.DAT"}},
        SearchCase{"UP\\A.TXT", 0, Names{"A.TXT"}}, SearchCase{"C:\\NOWHERE\\*.*", 0, Names{}},
        SearchCase{"C:\\UP\\", 0, Names{}}, SearchCase{"C:\\UP\\*.*", dos::FA_LABEL, Names{}}),
    [](const auto& info) { return support::indexed_case_name(info.param.pattern, info.index); });

TEST_F(DiskTest, SearchReportsAttributesAndSizes) {
  sim.write_file("C:\\UP\\RO.TXT", std::string(1234, 'x'));
  sim.set_attrib("C:\\UP\\RO.TXT", "readonly");
  dos::ffblk block;
  ASSERT_EQ(disk.findfirst("C:\\UP\\*.*", &block, 0), 0);
  EXPECT_STREQ(block.ff_name, "RO.TXT");
  EXPECT_EQ(block.ff_attrib, dos::FA_RDONLY | dos::FA_ARCH);
  EXPECT_EQ(block.ff_fsize, 1234);
  EXPECT_EQ(disk.findnext(&block), -1);
  // Asked again after the end, the finished search still answers -1 and does not start over.
  EXPECT_EQ(disk.findnext(&block), -1);
}

TEST_F(DiskTest, UnfinishedAndForgedSearchesDoNoHarm) {
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"})
    sim.write_file(std::string("C:\\") + name, "");
  dos::ffblk block;
  // Each findfirst reuses the block without finishing the search before it, so abandoned searches
  // pile up a hundred times and must not use up the room for new ones.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(disk.findfirst("C:\\*.TXT", &block, 0), 0);
  // This field ties the block to its search; a number that belongs to no search must give -1.
  block.ff_reserved = 123456789;
  EXPECT_EQ(disk.findnext(&block), -1);
  EXPECT_EQ(disk.findnext(nullptr), -1);
  EXPECT_EQ(disk.findfirst(nullptr, &block, 0), -1);
  EXPECT_EQ(disk.findfirst("C:\\*.*", nullptr, 0), -1);
  EXPECT_EQ(listing(disk, "C:\\*.TXT", 0), (Names{"A.TXT", "B.TXT", "C.TXT"}));
}

TEST_F(DiskTest, SearchesUnderWayKeepTheirOwnEntriesAndTheOldestGoesFirst) {
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"})
    sim.write_file(std::string("C:\\UP\\") + name, "");
  for (const char* name : {"X.DAT", "Y.DAT"}) sim.write_file(std::string("C:\\") + name, "");
  dos::ffblk oldest;
  ASSERT_EQ(disk.findfirst("C:\\UP\\*.TXT", &oldest, 0), 0);
  dos::ffblk kept;
  ASSERT_EQ(disk.findfirst("C:\\UP\\*.TXT", &kept, 0), 0);
  // One, one and fifteen make seventeen searches, just enough to push out the first and leave the
  // second. This count has to change along with the number of searches the disk keeps.
  std::vector<dos::ffblk> others(15);
  for (dos::ffblk& block : others) ASSERT_EQ(disk.findfirst("C:\\*.DAT", &block, 0), 0);
  // Seventeen searches: the first one made room for the last.
  EXPECT_EQ(disk.findnext(&oldest), -1);
  // Reading on in this search and in the newest one by turns shows that each keeps its own place
  // and its own folder.
  ASSERT_EQ(disk.findnext(&kept), 0);
  EXPECT_STREQ(kept.ff_name, "B.TXT");
  ASSERT_EQ(disk.findnext(&others.back()), 0);
  EXPECT_STREQ(others.back().ff_name, "Y.DAT");
  ASSERT_EQ(disk.findnext(&kept), 0);
  EXPECT_STREQ(kept.ff_name, "C.TXT");
  EXPECT_EQ(disk.findnext(&kept), -1);
}

TEST_F(DiskTest, AFolderOfManyLongNamesIsListedWhole) {
  sim.make_dir("C:\\MANY");
  std::set<std::string> host_names;
  for (int i = 0; i < 1500; ++i) {
    // Counting from 10000 gives every name five digits, so text order is also number order and the
    // last name in the set is the one with 11499.
    std::string name =
        "a rather long name for a file, number " + std::to_string(10000 + i) + ".text";
    support::write_bytes(drive_c() + "/MANY/" + name, "");
    host_names.insert(name);
  }
  Names shorts = listing(disk, "C:\\MANY\\*.*", 0);
  ASSERT_EQ(shorts.size(), host_names.size());
  // Turning the list into a set drops repeats, so equal sizes mean that all 1500 short names
  // differ.
  EXPECT_EQ(std::set<std::string>(shorts.begin(), shorts.end()).size(), shorts.size());
  EXPECT_EQ(shorts.front(), "ARATHE~1.TEX");
  // Takes the last short name back to its host file, which fails if numbering and look-up
  // disagree. By then the number has four digits and leaves three letters, as in ARA~1500.TEX.
  auto last = disk.locate("C:\\MANY\\" + shorts.back());
  ASSERT_TRUE(last && last->exists);
  EXPECT_EQ(last->names.back(), *host_names.rbegin());
}

// Every reading of a folder, on any disk of the thread, takes the system's records through the
// same storage: what a larger folder left there never shows in a smaller one.
TEST_F(DiskTest, AFolderReadAfterALargerOneShowsOnlyItsOwnNames) {
  sim.make_dir("C:\\MANY");
  sim.make_dir("C:\\FEW");
  for (int i = 0; i < 1500; ++i)
    support::write_bytes(drive_c() + "/MANY/a rather long name for a file, number " +
                             std::to_string(10000 + i) + ".text",
                         "");
  support::write_bytes(drive_c() + "/FEW/b.txt", "");
  support::write_bytes(drive_c() + "/FEW/a.txt", "");
  ASSERT_EQ(listing(disk, "C:\\MANY\\*.*", 0).size(), 1500u);

  // A second disk on the same host folder has no listings of its own yet, so it must read FEW from
  // the host just after the 1500 names of MANY were read.
  DosDisk fresh;
  ASSERT_TRUE(fresh.map_drive(2, drive_c()));
  EXPECT_EQ(listing(fresh, "C:\\FEW\\*.*", 0), (Names{"A.TXT", "B.TXT"}));
  EXPECT_EQ(listing(fresh, "C:\\MANY\\*.*", 0).size(), 1500u);
  EXPECT_EQ(listing(disk, "C:\\FEW\\*.*", 0), (Names{"A.TXT", "B.TXT"}));
}

struct ShortCase {
  const char* name;
  const char* dos;
};

// A name that already fits is only put in capitals; the others get a number. The extension is what
// follows the last dot, cut to three characters, and other dots vanish: a.b.c gives AB~1.C. A
// character DOS does not allow becomes "_", as does a name with nothing left, like "...".
TEST(DosNames, EightThreeForms) {
  const ShortCase cases[] = {
      {"readme.txt", "README.TXT"}, {"Annual Report.docx", "ANNUAL~1.DOC"},
      {".profile", "PROFIL~1"},     {"a.b.c", "AB~1.C"},
      {"x+y.txt", "X_Y~1.TXT"},     {"ninechars.txt", "NINECH~1.TXT"},
      {"name.html", "NAME~1.HTM"},  {"...", "_~1"},
  };
  // Each name is listed alone, so nothing can take a form before it and the number stays 1.
  for (const ShortCase& c : cases) EXPECT_EQ(disk_parts::short_names({c.name})[0], c.dos) << c.name;
}

TEST(DosNames, TheNumberOfAShortFormFitsTheEightCharacters) {
  struct NumberedCase {
    const char* name;
    int n;
    const char* dos;
  };
  // Letters give way to digits within eight characters: ~42 leaves five letters and ~123456 leaves
  // one. Seven digits would leave none, and the form is then seven letters and the tilde without a
  // number.
  const NumberedCase cases[] = {
      {"longfilename.txt", 1, "LONGFI~1.TXT"},
      {"longfilename.txt", 42, "LONGF~42.TXT"},
      {"longfilename.txt", 123456, "L~123456.TXT"},
      {"longfilename.txt", 1234567, "LONGFIL~.TXT"},
      {"ab.c", 7, "AB~7.C"},
      {"...", 3, "_~3"},
      {".x", 12, "X~12"},
  };
  for (const NumberedCase& c : cases)
    EXPECT_EQ(dos_names::short_form(c.name, c.n), c.dos) << c.name << " " << c.n;
}

TEST(DosNames, ShortFormsInOneFolderNeverCollide) {
  // Sorted as a folder listing is; the real LONGFI~1.TXT keeps its name.
  Names shorts = disk_parts::short_names(
      {"LONGFI~1.TXT", "longfile1.txt", "longfile2.txt", "readme.txt", "README.TXT"});
  EXPECT_EQ(shorts,
            (Names{"LONGFI~1.TXT", "LONGFI~2.TXT", "LONGFI~3.TXT", "README.TXT", "README~1.TXT"}));
}

// ---- File sizes through OpenFile
// ------------------------------------------------------------------

TEST_F(DiskTest, OpenFileGivesTheSizeThroughASeekToTheEnd) {
  // set_size also creates the file when it is missing, as in the first round. 70000 does not fit
  // in 16 bits, so a size cut to a word would show.
  for (int64_t size : {0, 1, 1000, 1001, 70000}) {
    ASSERT_TRUE(sim.set_size("C:\\FAX\\INBOX.DAT", size));
    OFSTRUCT of;
    HFILE h = disk.OpenFile("c:\\fax\\inbox.dat", &of, OF_READ);
    ASSERT_NE(h, HFILE_ERROR);
    EXPECT_EQ(disk._llseek(h, 0, 2), size);
    EXPECT_EQ(disk._lclose(h), 0);
    // The file was opened by a path in small letters; the structure receives the full DOS path in
    // capitals.
    EXPECT_STREQ(of.szPathName, "C:\\FAX\\INBOX.DAT");
  }
}

TEST_F(DiskTest, OpenFileOfWhatCannotBeOpenedIsAnError) {
  sim.make_dir("C:\\FAX");
  OFSTRUCT of;
  // In turn: a missing file, a missing folder, a folder in place of a file, a drive that is not
  // mapped and an empty path.
  for (const char* path : {"C:\\FAX\\MISSING.DAT", "C:\\NOFOLDER\\X.DAT", "C:\\FAX", "E:\\X", ""})
    EXPECT_EQ(disk.OpenFile(path, &of, OF_READ), HFILE_ERROR) << path;
  EXPECT_EQ(disk.OpenFile(nullptr, &of, OF_READ), HFILE_ERROR);
}

TEST_F(DiskTest, FileHandlesAreSmallNumbersAndCloseOnce) {
  sim.write_file("C:\\A.DAT", "abc");
  std::set<HFILE> seen;
  for (int i = 0; i < 5; ++i) {
    // The OFSTRUCT may be null when the caller does not want the path back.
    HFILE h = disk.OpenFile("C:\\A.DAT", nullptr, OF_READ);
    ASSERT_GT(h, 0);
    ASSERT_LT(h, 64);
    seen.insert(h);
  }
  // All five opens are of the same file and none is closed in between, so each must have a handle
  // of its own.
  EXPECT_EQ(seen.size(), 5u);
  for (HFILE h : seen) EXPECT_EQ(disk._lclose(h), 0);
  // A handle is dead after its first close: closing it again is an error, and a seek on it gives
  // -1.
  for (HFILE h : seen) EXPECT_EQ(disk._lclose(h), HFILE_ERROR);
  EXPECT_EQ(disk._lclose(-1), HFILE_ERROR);
  EXPECT_EQ(disk._llseek(*seen.begin(), 0, 2), -1);
}

TEST_F(DiskTest, AFileOfFourGigabytesReportsTheLargestSize) {
  // 4 << 30 is 4294967296, too large for an int, hence the int64_t. Its low 32 bits are all zero,
  // so a plain cut to 32 bits would report an empty file; the size is held at the largest signed
  // value, 2147483647.
  ASSERT_TRUE(sim.set_size("C:\\HUGE.DAT", int64_t{4} << 30));  // sparse on the host
  HFILE h = disk.OpenFile("C:\\HUGE.DAT", nullptr, OF_READ);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(disk._llseek(h, 0, 2), 0x7FFFFFFF);
  disk._lclose(h);
}

}  // namespace
