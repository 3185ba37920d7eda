// Disk faults on the Linux host's DOS disk, made without root: a disk that takes only part of
// a write (injected under the host's file layer), a full disk when the settings file is
// rewritten, a folder where VANTREL.INI should be, and a read-only log file. Nothing torn,
// nothing lost that was there before. (The once-only report of an unreadable INI and a log that
// is a folder are host_disk_files_test's; a full disk under the real program is
// vantrel_service_test's.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/common/dos_disk.h"
#include "platform/common/fd_write.h"
#include "platform/host/host_disk.h"
#include "tests/host/host_test_util.h"

namespace {

namespace fs = std::filesystem;

/// A disk with `left` bytes of room for every write through the host's file layer.
class LimitedRoom : public fd_write::Room {
 public:
  size_t room(int, size_t wanted) override {
    size_t n = wanted < left ? wanted : left;
    left -= n;
    return n;
  }
  size_t left = 0;
};

class HostDiskFaults : public ::testing::Test {
 protected:
  HostDiskFaults() {
    fs::create_directories(home + "/VANTREL");
    fs::create_directories(root + "/config");
    env_ = {{"HOME", home}, {"XDG_CONFIG_HOME", root + "/config"}};
    host::configure_disk(disk, host_test::environment_of(env_), home);
    disk.set_reporter(&reports);
  }
  ~HostDiskFaults() override { fd_write::set_room(nullptr); }

  std::vector<std::string> config_names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root + "/config/vantrel"))
      names.push_back(e.path().filename().string());
    return names;
  }

  host_test::TempDir dir;
  std::string root = fs::canonical(dir.path()).string();
  std::string home = root + "/home";
  std::string ini = root + "/config/vantrel/VANTREL.INI";
  std::string log = home + "/VANTREL/VANTREL.LOG";
  DosDisk disk;
  host_test::Reports reports;
  LimitedRoom room;
  std::map<std::string, std::string> env_;
};

TEST_F(HostDiskFaults, ADiskThatTakesPartOfAMessageKeepsTheLogToWholeMessages) {
  host_test::write_file(log, "old\r\n");
  ASSERT_EQ(disk.chdir("C:\\VANTREL"), 0);
  // 20 bytes: the first message (16 with CR LF) fits, the second (18) is cut after 4 bytes.
  room.left = 20;
  fd_write::set_room(&room);
  // Each message is flushed on its own, as the monitor's flush closes and reopens the file.
  for (const char* text : {"LED is now RED\n", "LED is now GREEN\n", "LED is now RED\n"}) {
    dos::FILE* f = disk.fopen("VANTREL.LOG", "a+");
    ASSERT_NE(f, nullptr);
    disk.fputs(text, f);
    disk.fclose(f);
  }
  EXPECT_EQ(host_test::read_file(log), "old\r\nLED is now RED\r\n");
  const std::string lost = "cannot write " + log +
                           ": No space left on device; what is written there is lost until "
                           "writing works again";
  ASSERT_EQ(reports.lines, std::vector<std::string>{lost});

  // Room again: the next message is written, and that is said once.
  fd_write::set_room(nullptr);
  dos::FILE* f = disk.fopen("VANTREL.LOG", "a+");
  ASSERT_NE(f, nullptr);
  disk.fputs("LED is now GREEN\n", f);
  EXPECT_EQ(disk.fclose(f), 0);
  EXPECT_EQ(host_test::read_file(log), "old\r\nLED is now RED\r\nLED is now GREEN\r\n");
  EXPECT_EQ(reports.lines, (std::vector<std::string>{lost, "writing " + log + " works again"}));
}

TEST_F(HostDiskFaults, AFullDiskAtTheStopKeepsTheOldIniWhole) {
  const std::string old = "[vantrel]\nComport=2\nUnreadmessages=0\n";
  host_test::write_file(ini, old);
  room.left = 10;
  fd_write::set_room(&room);
  EXPECT_FALSE(disk.WritePrivateProfileString("vantrel", "Unreadmessages", "1", "VANTREL.INI"));
  EXPECT_EQ(host_test::read_file(ini), old);
  EXPECT_EQ(config_names(), std::vector<std::string>{"VANTREL.INI"}) << "no temporary file left";
  ASSERT_EQ(reports.lines.size(), 1u);
  EXPECT_EQ(reports.lines[0].rfind("cannot write " + ini + ": No space left on device", 0), 0u)
      << reports.lines[0];
}

TEST_F(HostDiskFaults, AnIniThatIsAFolderIsNotWrittenOver) {
  fs::create_directories(ini);
  EXPECT_EQ(disk.GetPrivateProfileInt("vantrel", "Comport", 4, "VANTREL.INI"), 4u);
  EXPECT_FALSE(disk.WritePrivateProfileString("vantrel", "Unreadmessages", "0", "VANTREL.INI"));
  EXPECT_TRUE(fs::is_directory(ini));
  EXPECT_TRUE(fs::is_empty(ini));
}

TEST_F(HostDiskFaults, AReadOnlyLogCannotBeOpenedAndStaysAsItWas) {
  ASSERT_EQ(disk.chdir("C:\\VANTREL"), 0);
  host_test::write_file(log, "old\r\n");
  ::chmod(log.c_str(), 0444);
  EXPECT_EQ(disk.fopen("VANTREL.LOG", "a+"), nullptr);
  EXPECT_EQ(disk.last_open_failure().reason, "Permission denied");
  EXPECT_EQ(host_test::read_file(log), "old\r\n");
}

}  // namespace
