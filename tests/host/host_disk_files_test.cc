// The host's DOS disk and the files it makes: the profile rewrite through a fresh file beside the
// old one, the modes of new files, a profile read once per change and an unreadable one told
// once, the data synced on close, and a native Directory that makes its drive current.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/host/host_disk.h"
#include "tests/host/host_test_util.h"

namespace {

namespace fs = std::filesystem;

class DiskFilesTest : public ::testing::Test {
 protected:
  DiskFilesTest() {
    fs::create_directories(home + "/.config/vantrel");
    env_ = {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}};
    host::configure_disk(disk, host_test::environment_of(env_), home);
    disk.set_reporter(&reports);
    disk.set_durable(true);
  }
  std::string ini() const { return home + "/.config/vantrel/VANTREL.INI"; }
  UINT comport() { return disk.GetPrivateProfileInt("vantrel", "Comport", 4, "VANTREL.INI"); }
  bool write_flag(const char* value) {
    return disk.WritePrivateProfileString("vantrel", "Unreadmessages", value, "VANTREL.INI");
  }
  std::vector<std::string> folder_names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(home + "/.config/vantrel"))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static mode_t mode_of(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
  }

  host_test::TempDir dir;
  std::string root = fs::canonical(dir.path()).string();
  std::string home = root + "/home";
  DosDisk disk;
  host_test::Reports reports;
  std::map<std::string, std::string> env_;
};

// Anyone who may write the Windows directory can plant links; the rewrite never follows one.
TEST_F(DiskFilesTest, TheProfileRewriteFollowsNoPlantedLinkAndLeavesNoTemporaryFile) {
  host_test::write_file(home + "/victim", "precious\n");
  host_test::write_file(ini(), "[vantrel]\r\nComport=1\r\n");
  ::chmod(ini().c_str(), 0644);
  for (const char* planted : {"VANTREL.INI.new~", "VANTREL.INI.tmp", "VANTREL.INI~"})
    fs::create_symlink(home + "/victim", home + "/.config/vantrel/" + planted);
  std::vector<std::string> before = folder_names();

  ASSERT_TRUE(write_flag("1"));
  EXPECT_EQ(host_test::read_file(home + "/victim"), "precious\n");
  EXPECT_EQ(host_test::read_file(ini()), "[vantrel]\r\nComport=1\r\nUnreadmessages=1\r\n");
  EXPECT_EQ(mode_of(ini()), 0644u) << "the rewrite keeps the file's permissions";
  EXPECT_EQ(folder_names(), before);
  EXPECT_TRUE(reports.lines.empty());
}

// With a umask that lets everything through, the program's own files are still not writable
// (nor, for the settings, readable) by others.
TEST_F(DiskFilesTest, NewFilesAreTheOwnersWhateverTheUmask) {
  mode_t old_mask = ::umask(0);
  ASSERT_TRUE(write_flag("0"));
  dos::FILE* log = disk.fopen("C:\\VANTREL.LOG", "a+");
  ASSERT_NE(log, nullptr);
  disk.fputs("line\n", log);
  disk.fclose(log);
  ::umask(old_mask);
  EXPECT_EQ(mode_of(ini()), 0600u);
  EXPECT_EQ(mode_of(home + "/VANTREL.LOG"), 0640u);
  EXPECT_EQ(host_test::read_file(home + "/VANTREL.LOG"), "line\r\n");
}

TEST_F(DiskFilesTest, AChangedProfileIsReadAgain) {
  host_test::write_file(ini(), "[vantrel]\r\nComport=1\r\n");
  EXPECT_EQ(comport(), 1u);
  EXPECT_EQ(comport(), 1u);
  host_test::write_file(ini(), "[vantrel]\r\nComport=2\r\nVerbose=1\r\n");
  EXPECT_EQ(comport(), 2u);
  ASSERT_TRUE(write_flag("1"));  // a rewrite is a new file
  EXPECT_EQ(disk.GetPrivateProfileInt("vantrel", "Unreadmessages", 0, "VANTREL.INI"), 1u);
  fs::remove(ini());
  EXPECT_EQ(comport(), 4u);
}

// A folder, or a FIFO that would hold the program for ever, under the settings file's name:
// the defaults, and one report until the file changes.
TEST_F(DiskFilesTest, AnUnreadableProfileIsToldOnceAndGivesTheDefaults) {
  struct Case {
    const char* what;
    void (*plant)(const std::string&);
    const char* reason;
  };
  const Case cases[] = {
      {"folder", [](const std::string& p) { fs::create_directories(p); }, "Is a directory"},
      {"fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, "not a regular file"},
  };
  for (const Case& c : cases) {
    reports.lines.clear();
    fs::remove_all(ini());
    c.plant(ini());
    EXPECT_EQ(comport(), 4u) << c.what;
    EXPECT_EQ(comport(), 4u) << c.what;
    ASSERT_EQ(reports.lines.size(), 1u) << c.what;
    EXPECT_EQ(reports.lines[0], "cannot read " + ini() + ": " + c.reason +
                                    "; its settings are taken as their defaults");
  }
  fs::remove_all(ini());
  host_test::write_file(ini(), "[vantrel]\r\nComport=3\r\n");
  EXPECT_EQ(comport(), 3u);
  EXPECT_EQ(reports.lines.size(), 1u);
}

TEST_F(DiskFilesTest, ANativeDirectoryMakesItsDriveCurrent) {
  std::string native = root + "/elsewhere";
  fs::create_directories(native);
  ASSERT_EQ(disk.getdisk(), 2);  // started in $HOME, drive C:
  ASSERT_EQ(disk.chdir(native.c_str()), 0);
  EXPECT_EQ(disk.getdisk(), 25);
  dos::FILE* log = disk.fopen("VANTREL.LOG", "a+");
  ASSERT_NE(log, nullptr);
  disk.fclose(log);
  EXPECT_TRUE(fs::exists(native + "/VANTREL.LOG"));
  // A DOS path keeps the DOS rule: another drive's directory changes, the current drive not.
  ASSERT_EQ(disk.chdir("C:\\"), 0);
  EXPECT_EQ(disk.getdisk(), 25);
}

TEST_F(DiskFilesTest, AFailedOpenLeavesItsPathAndReason) {
  fs::create_directories(home + "/VANTREL.LOG");
  EXPECT_EQ(disk.fopen("C:\\VANTREL.LOG", "a+"), nullptr);
  EXPECT_EQ(disk.last_open_failure().path, home + "/VANTREL.LOG");
  EXPECT_EQ(disk.last_open_failure().reason, "Is a directory");
  EXPECT_EQ(disk.fopen("C:\\NO\\SUCH\\VANTREL.LOG", "a+"), nullptr);
  EXPECT_EQ(disk.last_open_failure().reason, "No such file or directory");
}

}  // namespace
