// The host's DOS disk on the real file system: drives and the Windows directory from the
// environment, DOS and native paths, names without regard to case, the profile files, the text
// stream and the directory listing with its filter.
#include "platform/host/host_disk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "tests/host/host_test_util.h"

namespace {

namespace fs = std::filesystem;

// Runs DosDisk against a real temporary folder tree and compares its answers with what the host's
// file system holds. A test first calls configure or configure_default, which hands the disk an
// environment map in place of the process's own; drives, the Windows directory and the current
// directory follow from that. The last test stands outside the fixture: it goes through the dos::
// functions to the shared active_disk(), so it has to put the drive and directory back.
class HostDiskTest : public ::testing::Test {
 protected:
  HostDiskTest() {
    fs::create_directories(dir / "home/VANTREL");
    fs::create_directories(dir / "config");
  }

  /// A disk configured from `env` alone, with the host's current directory `cwd`.
  void configure(std::map<std::string, std::string> env, const std::string& cwd) {
    // Kept in a member, so that the map outlives this call even if the lookup built on it only
    // refers to it.
    env_ = std::move(env);
    host::configure_disk(disk, host_test::environment_of(env_), cwd);
  }
  void configure_default() {
    configure({{"HOME", dir / "home"}, {"XDG_CONFIG_HOME", dir / "config"}}, dir / "home");
  }
  // Resolves links in the temporary path, as the disk reports resolved folders. It throws when the
  // path does not exist, so it also proves that a folder was made.
  std::string real(const std::string& path) { return fs::canonical(path).string(); }
  std::string cwd() {
    char buffer[260];
    const char* text = disk.getcwd(buffer, sizeof buffer);
    return text != nullptr ? text : "(none)";
  }

  host_test::TempDir dir;
  DosDisk disk;
  std::map<std::string, std::string> env_;
};

TEST_F(HostDiskTest, HomeIsDriveCAndTheWindowsDirectoryIsUnderTheConfigFolder) {
  configure_default();
  // Drives count from 0 for A:, so 2 is C: and 25 is Z:.
  EXPECT_EQ(disk.drive_folder(2), real(dir / "home"));
  EXPECT_EQ(disk.drive_folder(25), "");  // "/"
  EXPECT_EQ(cwd(), "C:\\");
  EXPECT_TRUE(fs::is_directory(dir / "config/vantrel"));
  // The config folder lies beside home, not in it, so C: cannot reach it and its DOS path depends
  // on the temporary folder's name.
  EXPECT_EQ(disk.windows_dir(), disk.dos_path_of_host(real(dir / "config/vantrel")));

  EXPECT_TRUE(disk.WritePrivateProfileString("vantrel", "Unreadmessages", "0", "VANTREL.INI"));
  EXPECT_EQ(host_test::read_file(dir / "config/vantrel/VANTREL.INI"),
            "[vantrel]\r\nUnreadmessages=0\r\n");
  // Section, key and file name differ in case from what was written. The default 7 differs from
  // the stored 0, so a 0 shows that the entry was found.
  EXPECT_EQ(disk.GetPrivateProfileInt("VANTREL", "unreadmessages", 7, "vantrel.ini"), 0);
}

TEST_F(HostDiskTest, WithoutXdgTheConfigFolderIsInHome) {
  configure({{"HOME", dir / "home"}}, "/");
  // The fixture makes no .config, so configuring the disk must have created it.
  EXPECT_TRUE(fs::is_directory(dir / "home/.config/vantrel"));
  EXPECT_EQ(disk.windows_dir(), "C:\\.config\\vantrel");
}

TEST_F(HostDiskTest, DrivesAndTheWindowsDirectoryCanBeNamed) {
  fs::create_directories(dir / "dos/WINDOWS");
  configure({{"HOME", dir / "home"},
             {"VANTREL_DRIVE_C", dir / "dos"},
             {"VANTREL_DRIVE_D", dir / "home"},
             {"VANTREL_DRIVE_Z", ""},
             {"VANTREL_WINDIR", dir / "dos/WINDOWS"}},
            dir / "home/VANTREL");
  // VANTREL_DRIVE_C takes C: away from HOME, which is reached as D: here.
  EXPECT_EQ(disk.windows_dir(), "C:\\WINDOWS");
  EXPECT_FALSE(disk.mapped(25));
  EXPECT_EQ(cwd(), "D:\\VANTREL");  // the start directory on the drive that holds it
  // Without a "/" drive a leading slash is the current drive's root, as in DOS.
  EXPECT_EQ(DosDisk::dos_text(disk.locate("/VANTREL")->drive, disk.locate("/VANTREL")->names),
            "D:\\VANTREL");
}

TEST_F(HostDiskTest, AWindowsDirectoryOnNoDriveGetsADriveOfItsOwn) {
  // Without HOME and with Z: unmapped, no drive covers config/win. It becomes the root of W:,
  // number 22, and is created on the way.
  configure({{"VANTREL_DRIVE_Z", ""}, {"VANTREL_WINDIR", dir / "config/win"}}, "/");
  EXPECT_EQ(disk.windows_dir(), "W:\\");
  EXPECT_EQ(disk.drive_folder(22), real(dir / "config/win"));
}

TEST_F(HostDiskTest, DosAndNativePathsFindTheSameFileWithoutRegardToCase) {
  configure_default();
  host_test::write_file(dir / "home/VANTREL/Inbox.Dat", "12345");
  std::string native = real(dir / "home/VANTREL/Inbox.Dat");
  // The last spelling names no drive and climbs too far: the first ".." undoes VANTREL, the other
  // two stay at the root, and the path then goes down again.
  for (const std::string& path :
       {std::string("C:\\vantrel\\INBOX.DAT"), std::string("c:/VANTREL/inbox.dat"), native,
        std::string("\\VANTREL\\..\\..\\..\\VANTREL\\inbox.dat")}) {
    HFILE h = disk.OpenFile(path.c_str(), nullptr, OF_READ);
    ASSERT_NE(h, HFILE_ERROR) << path;
    // Seeking 0 bytes from the end (origin 2) returns the file's size, 5 for "12345".
    EXPECT_EQ(disk._llseek(h, 0, 2), 5) << path;
    disk._lclose(h);
  }
  // ".." at C:'s root stays inside the home folder.
  auto place = disk.locate("C:\\..\\..\\..\\etc\\passwd");
  ASSERT_TRUE(place.has_value());
  // Joined by hand because real() would throw: locate gives a place for a missing file too, with
  // exists false.
  EXPECT_EQ(place->host, real(dir / "home") + "/etc/passwd");
  EXPECT_FALSE(place->exists);
}

TEST_F(HostDiskTest, ChdirToANativePathAndBack) {
  configure_default();
  std::string native = real(dir / "home/VANTREL");
  ASSERT_EQ(disk.chdir(native.c_str()), 0);
  disk.setdisk(25);
  EXPECT_EQ(disk.getdisk(), 25);
  // Z: holds this path as well, but C:'s folder matches more of it, even while Z: is current.
  EXPECT_EQ(disk.dos_path_of_host(native), "C:\\VANTREL");  // the longest folder wins
  ASSERT_EQ(disk.chdir("C:\\VANTREL"), 0);
  // A chdir with a drive letter leaves the current drive alone, so C: has to be selected before
  // cwd() can show its directory.
  disk.setdisk(2);
  EXPECT_EQ(cwd(), "C:\\VANTREL");
}

TEST_F(HostDiskTest, TheLogStreamWritesCrLfAndStopsReadingAtCtrlZ) {
  configure_default();
  host_test::write_file(dir / "home/VANTREL/VANTREL.LOG", std::string("old\r\n\x1A"
                                                                      "junk\r\n"));
  ASSERT_EQ(disk.chdir("C:\\VANTREL"), 0);
  dos::FILE* f = disk.fopen("vantrel.log", "a+");
  ASSERT_NE(f, nullptr);
  disk.fseek(f, 0, SEEK_SET);
  char line[132];
  EXPECT_STREQ(disk.fgets(line, sizeof line, f), "old\n");
  // The 0x1A byte ends the text for reading, though "junk" still follows it in the file.
  EXPECT_EQ(disk.fgets(line, sizeof line, f), nullptr);
  // Append mode writes at the file's real end, so the new line lands after "junk" and not over the
  // 0x1A.
  disk.fputs("new line\n", f);
  EXPECT_EQ(disk.fclose(f), 0);
  EXPECT_EQ(host_test::read_file(dir / "home/VANTREL/VANTREL.LOG"),
            std::string("old\r\n\x1A"
                        "junk\r\nnew line\r\n"));
}

TEST_F(HostDiskTest, ANewFileKeepsTheCaseItIsWrittenIn) {
  configure_default();
  disk.chdir("C:\\VANTREL");
  dos::FILE* f = disk.fopen("VANTREL.LOG", "a+");
  disk.fclose(f);
  EXPECT_TRUE(fs::exists(dir / "home/VANTREL/VANTREL.LOG"));
}

TEST_F(HostDiskTest, TheListingLeavesOutDotFilesAndFoldersButNotReadOnlyFiles) {
  configure_default();
  fs::create_directories(dir / "home/UP/sub");
  for (const char* name : {"a.txt", ".hidden", "Read Only.txt", "upload.dat"})
    host_test::write_file(dir / "home/UP/" + name, "x");
  ::chmod((dir / "home/UP/Read Only.txt").c_str(), 0444);
  std::vector<std::string> names;
  std::vector<int> attribs;
  dos::ffblk block;
  for (int r = disk.findfirst("C:\\UP\\*.*", &block, 0); r == 0; r = disk.findnext(&block)) {
    names.emplace_back(block.ff_name);
    attribs.push_back(block.ff_attrib);
  }
  // "Read Only.txt" is too long for 8.3: the space goes, six letters stay and ~1 is added. The
  // order fits the host names by byte value, "R" before "a", not the short names.
  EXPECT_EQ(names, (std::vector<std::string>{"READON~1.TXT", "A.TXT", "UPLOAD.DAT"}));
  ASSERT_EQ(attribs.size(), 3u);
  EXPECT_EQ(attribs[0], dos::FA_RDONLY | dos::FA_ARCH);
  EXPECT_EQ(attribs[1], dos::FA_ARCH);
}

TEST(HostActiveDisk, TheHostsCurrentDirectoryFollowsTheDosOne) {
  host_test::TempDir dir;
  fs::create_directories(dir / "logs");
  char* before = ::getcwd(nullptr, 0);
  std::string native = fs::canonical(dir / "logs").string();
  std::string dos_path = active_disk().dos_path_of_host(native);
  ASSERT_FALSE(dos_path.empty());
  // setdisk returns the number of drives, not the old drive. It comes first because the chdir
  // below changes only that drive's directory.
  ASSERT_EQ(dos::setdisk(dos_path[0] - 'A'), DosDisk::kDrives);
  ASSERT_EQ(dos::chdir(dos_path.c_str()), 0);
  char* now = ::getcwd(nullptr, 0);
  EXPECT_EQ(std::string(now), native);
  dos::FILE* f = dos::fopen("VANTREL.LOG", "a+");
  ASSERT_NE(f, nullptr);
  dos::fputs("x\n", f);
  dos::fclose(f);
  EXPECT_EQ(host_test::read_file(native + "/VANTREL.LOG"), "x\r\n");
  // Later tests in this process would otherwise start in a temporary folder that is gone.
  std::string back = active_disk().dos_path_of_host(before);
  dos::setdisk(back[0] - 'A');
  dos::chdir(back.c_str());
  std::free(now);
  std::free(before);
}

}  // namespace
