// VANTREL.INI read at start and Unreadmessages written back at stop, on the simulated PC's disk.
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/program.h"
#include "platform/dos.h"
#include "platform/sim/sim_pc.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"

namespace {

// Exercises the settings reader and the writer of the unread flag against an INI file on a
// simulated disk kept in a temporary folder. A test lays down the file's bytes, calls
// read_settings(), then checks the fields of state() and the DOS current directory, which the
// Directory key can move. The saving tests go on to call save_unread_messages() and read the file
// again. State outlives a single read, so the loops over case tables call begin_program() before
// each case; otherwise a value left by one case could pass for the result of the next.
constexpr const char* kIniPath = "C:\\WINDOWS\\VANTREL.INI";

/// A simulated PC with the monitor's state fresh and no window, its current directory
/// C:\WINDOWS: the settings on their own.
class SettingsTest : public ::testing::Test {
 protected:
  // The order matters: the PC is built on the folder's path, and the current directory must be
  // C:\WINDOWS before a test reads settings, since the default work directory is taken from it. A
  // failed ASSERT here makes GoogleTest skip the test body.
  void SetUp() override {
    folder_ = std::make_unique<support::TempFolder>();
    ASSERT_FALSE(folder_->path().empty());
    pc_ = std::make_unique<sim::SimPC>(folder_->path(), sim::Programs{});
    ASSERT_TRUE(pc_->set_cwd("C:\\WINDOWS"));
    begin_program();
  }
  // Undoes SetUp in reverse, so the program ends while its PC still exists and the folder goes
  // after the PC that was built on it.
  void TearDown() override {
    end_program();
    pc_.reset();
    folder_.reset();
  }

  // The bytes go to the file as given, so callers supply their own CR LF. A failed ASSERT leaves
  // this helper but not the calling test, which runs on with the failure recorded.
  void write_ini(const std::string& bytes) { ASSERT_TRUE(pc_->write_file(kIniPath, bytes)); }
  /// The settings file as lines joined by \n, without the CRs.
  std::string ini_text() const {
    return support::without_cr(support::read_bytes(pc_->host_path(kIniPath)));
  }
  bool ini_exists() const { return std::filesystem::exists(pc_->host_path(kIniPath)); }
  // A failed getcwd gives "(none)", which matches no expected path and so shows up readably in the
  // failure message.
  static std::string cwd() {
    char buffer[200] = {};
    return dos::getcwd(buffer, sizeof buffer) ? buffer : "(none)";
  }

  std::unique_ptr<support::TempFolder> folder_;  ///< fresh at each SetUp
  std::unique_ptr<sim::SimPC> pc_;
};

TEST_F(SettingsTest, NoFileGivesTheDefaultsAndIsCreatedAtStop) {
  // Guards the premise: a file already on the fresh disk would make the defaults below
  // meaningless.
  ASSERT_FALSE(ini_exists());
  read_settings();
  const MonitorState& s = state();
  EXPECT_EQ(s.unread_messages, 0);
  EXPECT_EQ(s.port_number, 4);
  EXPECT_EQ(s.port_base, 0x2E8);
  EXPECT_EQ(s.verbose, 0);
  EXPECT_EQ(s.windows_io, 0);
  // With no Directory key the field holds the full path of the current directory, which is the one
  // SetUp chose.
  EXPECT_STREQ(s.work_directory, "C:\\WINDOWS");
  EXPECT_EQ(cwd(), "C:\\WINDOWS");
  EXPECT_EQ(s.message_function, 1);
  EXPECT_EQ(s.ups_function, 0);
  EXPECT_EQ(s.shutdown_seconds, 300);
  EXPECT_STREQ(s.ups_program, "batchrun.exe");
  EXPECT_STREQ(s.ups_program_args, "poweroff.wbt");
  EXPECT_STREQ(s.ups_program_device, "C:\\");
  EXPECT_STREQ(s.inbox_path, "");
  EXPECT_EQ(s.inbox_min, 0);
  EXPECT_STREQ(s.upload_dir, "");
  EXPECT_STREQ(s.upload_ignore, "");
  // Reading alone must not create the file; saving does that.
  EXPECT_FALSE(ini_exists());

  save_unread_messages();
  // The exact comparison also shows that the defaults of the other keys are not written out.
  EXPECT_EQ(ini_text(), "[vantrel]\nUnreadmessages=0\n");
}

TEST_F(SettingsTest, EveryKeyLandsInItsField) {
  // Each value here differs from the default checked in the test above, so a key that was ignored
  // or stored in the wrong field would show.
  write_ini(
      "[vantrel]\r\nUnreadmessages=1\r\nComport=2\r\nVerbose=1\r\nWindowsIO=1\r\n"
      "Directory=C:\\\r\nMessageFunction=0\r\nUPSFunction=1\r\nUPSShutdowntime=2\r\n"
      "UPSProgram=wbt.exe\r\nUPSProgramargs=off.wbt\r\nUPSProgramdevice=C:\\UPS\r\n"
      "Inbox=C:\\FAX\\INBOX.DAT\r\nInboxMin=1000\r\nUploaddir=C:\\UP\r\n"
      "Uploadignore=README.TXT\r\n");
  read_settings();
  const MonitorState& s = state();
  EXPECT_EQ(s.unread_messages, 1);
  EXPECT_EQ(s.port_number, 2);
  EXPECT_EQ(s.port_base, 0x2F8);
  EXPECT_EQ(s.verbose, 1);
  EXPECT_EQ(s.windows_io, 1);
  EXPECT_STREQ(s.work_directory, "C:\\");
  EXPECT_EQ(s.message_function, 0);
  EXPECT_EQ(s.ups_function, 1);
  // The file gives minutes and the field holds seconds: 2 becomes 120.
  EXPECT_EQ(s.shutdown_seconds, 120);
  EXPECT_STREQ(s.ups_program, "wbt.exe");
  EXPECT_STREQ(s.ups_program_args, "off.wbt");
  EXPECT_STREQ(s.ups_program_device, "C:\\UPS");
  EXPECT_STREQ(s.inbox_path, "C:\\FAX\\INBOX.DAT");
  EXPECT_EQ(s.inbox_min, 1000);
  EXPECT_STREQ(s.upload_dir, "C:\\UP");
  EXPECT_STREQ(s.upload_ignore, "README.TXT");
}

// The Comport text with the port number and I/O base address it must produce; the two are checked
// together because they have to agree.
struct PortCase {
  const char* value;
  int16_t number;
  uint16_t base;
};

TEST_F(SettingsTest, ComportOutsideOneToFourSelectsCom4) {
  // The first four rows are the valid ports. Zero, numbers above 4, a negative number and a
  // non-number all fall back to port 4 at 0x2E8.
  const PortCase cases[] = {
      {"1", 1, 0x3F8}, {"2", 2, 0x2F8},  {"3", 3, 0x3E8},     {"4", 4, 0x2E8}, {"0", 4, 0x2E8},
      {"9", 4, 0x2E8}, {"-3", 4, 0x2E8}, {"65535", 4, 0x2E8}, {"x", 4, 0x2E8},
  };
  for (const PortCase& c : cases) {
    begin_program();
    write_ini(std::string("[vantrel]\r\nComport=") + c.value + "\r\n");
    read_settings();
    EXPECT_EQ(state().port_number, c.number) << c.value;
    EXPECT_EQ(state().port_base, c.base) << c.value;
  }
}

// The Directory text, the form kept in work_directory, and where DOS stands afterwards. The last
// two can differ, because a path that cannot be entered is still stored.
struct DirectoryCase {
  const char* value;
  const char* work_directory;
  const char* cwd_after;
};

TEST_F(SettingsTest, DirectoryFormsAndTheCurrentDirectory) {
  // Both directories must exist for their cases to be entered. C:\WINDOWS\NULL also proves the
  // marker: NULL in capitals stays in C:\WINDOWS although a directory of that name is there.
  ASSERT_TRUE(pc_->make_dir("C:\\VANTREL"));
  ASSERT_TRUE(pc_->make_dir("C:\\WINDOWS\\NULL"));
  const DirectoryCase cases[] = {
      // The root keeps its backslash; the one after a name goes.
      {"C:\\", "C:\\", "C:\\"},
      {"C:\\VANTREL\\", "C:\\VANTREL", "C:\\VANTREL"},
      {"C:\\VANTREL", "C:\\VANTREL", "C:\\VANTREL"},
      {"c:\\vantrel", "c:\\vantrel", "C:\\VANTREL"},
      // Too short to lose anything: the root of the current drive.
      {"\\", "\\", "C:\\"},
      // Only the marker in capitals stands for the current directory; in small letters it is
      // a directory name like any other.
      {"NULL", "C:\\WINDOWS", "C:\\WINDOWS"},
      {"null", "null", "C:\\WINDOWS\\NULL"},
      // No such drive or directory: kept as written, the directory unchanged.
      {"D:", "D:", "C:\\WINDOWS"},
      {"Q:\\FAX\\", "Q:\\FAX", "C:\\WINDOWS"},
      {"C:\\MISSING", "C:\\MISSING", "C:\\WINDOWS"},
      {"\xE9:\\X", "\xE9:\\X", "C:\\WINDOWS"},
      {"", "", "C:\\WINDOWS"},
  };
  for (const DirectoryCase& c : cases) {
    begin_program();
    ASSERT_TRUE(pc_->set_cwd("C:\\WINDOWS"));
    dos::setdisk(2);
    dos::chdir("C:\\WINDOWS");
    write_ini(std::string("[vantrel]\r\nDirectory=") + c.value + "\r\n");
    read_settings();
    EXPECT_STREQ(state().work_directory, c.work_directory) << c.value;
    EXPECT_EQ(cwd(), c.cwd_after) << c.value;
  }
}

struct ShutdownCase {
  const char* minutes;
  int16_t seconds;
};

TEST_F(SettingsTest, ShutdownTimeInSecondsNeverWrapsNegative) {
  // 546 minutes make 32760 seconds, which still fits 16 signed bits; 547 make 32820, which does
  // not. 1093 make 65580, which cut to 16 bits would be 44, a believable positive number, so
  // checking the sign of a wrapped result would not be enough.
  const ShutdownCase cases[] = {
      {"0", 0},
      {"1", 60},
      {"5", 300},
      {"546", 32760},
      // Beyond the field: held at its largest value instead of wrapping to a negative number,
      // which would start the shutdown at the first outage.
      {"547", 32767},
      {"1000", 32767},
      {"1093", 32767},
      {"65535", 32767},
      {"-3", 32767},
  };
  for (const ShutdownCase& c : cases) {
    begin_program();
    write_ini(std::string("[vantrel]\r\nUPSShutdowntime=") + c.minutes + "\r\n");
    read_settings();
    EXPECT_EQ(state().shutdown_seconds, c.seconds) << c.minutes;
  }
}

struct InboxMinCase {
  const char* value;
  int16_t stored;
};

TEST_F(SettingsTest, InboxMinIsStoredAsSigned16Bits) {
  // Unlike the shutdown time, this value is not held at a ceiling: 40000 is stored as 40000 -
  // 65536 = -25536, and 65535 as -1.
  const InboxMinCase cases[] = {
      {"0", 0}, {"1000", 1000}, {"32767", 32767}, {"40000", -25536}, {"65535", -1}, {"-3", -3},
  };
  for (const InboxMinCase& c : cases) {
    begin_program();
    write_ini(std::string("[vantrel]\r\nInboxMin=") + c.value + "\r\n");
    read_settings();
    EXPECT_EQ(state().inbox_min, c.stored) << c.value;
  }
}

TEST_F(SettingsTest, LongTextValuesAreCutTo131Characters) {
  // 400 characters are well past the limit of 131 that the checks below expect.
  const std::string long_value(400, 'p');
  write_ini("[vantrel]\r\nUPSProgram=" + long_value + "\r\nUploadignore=" + long_value +
            "\r\nDirectory=C:\\" + long_value + "\r\n");
  read_settings();
  const MonitorState& s = state();
  EXPECT_EQ(std::string(s.ups_program), std::string(131, 'p'));
  EXPECT_EQ(std::string(s.upload_ignore), std::string(131, 'p'));
  // The limit counts the whole path: 3 characters of "C:\" and 128 of the name make 131.
  EXPECT_EQ(std::string(s.work_directory), "C:\\" + std::string(128, 'p'));
  // No directory has the shortened name, so the current directory stays where it was.
  EXPECT_EQ(cwd(), "C:\\WINDOWS");
}

// One start and stop: what the file held, whether messages wait at the stop, and the text expected
// after the equals sign.
struct UnreadCase {
  const char* read;  // the value in the file at start, or null for no key
  int16_t messages_waiting;
  const char* written;
};

TEST_F(SettingsTest, UnreadMessagesWrittenBackAtStop) {
  // The flag is raised but not lowered here: 1 in the file with nothing waiting stays 1. A read
  // 65535 comes back as -1 because the field is signed 16-bit, while a waiting message replaces it
  // with 1.
  const UnreadCase cases[] = {
      {nullptr, 0, "0"},
      {nullptr, 1, "1"},
      {"0", 1, "1"},
      {"1", 0, "1"},
      {"0", 0, "0"},
      // Whatever number was read goes back as it stands unless messages wait.
      {"7", 0, "7"},
      {"65535", 0, "-1"},
      {"65535", 1, "1"},
  };
  for (const UnreadCase& c : cases) {
    begin_program();
    std::string ini = "[vantrel]\r\nComport=2\r\n";
    if (c.read)
      ini += std::string("Unreadmessages=") + c.read + "\r\n";
    write_ini(ini);
    read_settings();
    // Set after begin_program(), which would otherwise clear it, and before the save that looks at
    // it.
    state().messages_waiting = c.messages_waiting;
    save_unread_messages();
    const std::string text = ini_text();
    // The line end is part of the search so that a longer number beginning with the same digits
    // does not match.
    EXPECT_NE(text.find(std::string("Unreadmessages=") + c.written + "\n"), std::string::npos)
        << text;
    // Saving the flag must leave the user's other keys in place.
    EXPECT_NE(text.find("Comport=2\n"), std::string::npos) << text;
  }
}

TEST_F(SettingsTest, SecondStopWritesTheThenCurrentValueAgain) {
  read_settings();
  save_unread_messages();
  // Comparing the whole text here and after the second save shows that the line is replaced, not
  // added a second time.
  EXPECT_EQ(ini_text(), "[vantrel]\nUnreadmessages=0\n");
  state().messages_waiting = 1;
  save_unread_messages();
  EXPECT_EQ(ini_text(), "[vantrel]\nUnreadmessages=1\n");
}

struct BadFileCase {
  const char* what;
  // A std::string rather than a C string, because one case contains a zero byte that would end a C
  // string early.
  std::string bytes;
};

// Whatever the file holds, the settings come out as their defaults and the flag can still be
// written back.
TEST_F(SettingsTest, BadFilesGiveDefaultsAndTheFlagIsStillWritten) {
  const std::string huge(20000, 'z');
  const BadFileCase cases[] = {
      {"garbage lines", "this is not\r\n=== a settings file\r\n[\r\n]]]\r\n"},
      {"no section", "Comport=1\r\nUPSFunction=1\r\n"},
      {"another section", "[other]\r\nComport=1\r\nUPSFunction=1\r\n"},
      {"an overlong line", "[vantrel]\r\n" + huge + "\r\n"},
      {"an overlong key", "[vantrel]\r\n" + huge + "=1\r\n"},
      {"an overlong section name", "[" + huge + "]\r\nComport=1\r\n"},
      {"binary bytes", std::string("[vantrel]\r\n\x01\x02\xff\xfe\x00\x1a\r\n\x7f=\x80\r\n", 20)},
      {"only a line end", "\r\n"},
      {"no line ends", "[vantrel]"},
      {"a key with no equals sign", "[vantrel]\r\nComport\r\nUPSFunction\r\n"},
      {"an empty key", "[vantrel]\r\n=5\r\n"},
  };
  for (const BadFileCase& c : cases) {
    begin_program();
    write_ini(c.bytes);
    read_settings();
    // The two cases with Comport=1 outside [vantrel] would give port 1 and UPS function 1 if the
    // section were disregarded, so the values below also prove the section check.
    const MonitorState& s = state();
    EXPECT_EQ(s.port_number, 4) << c.what;
    EXPECT_EQ(s.ups_function, 0) << c.what;
    EXPECT_EQ(s.message_function, 1) << c.what;
    EXPECT_EQ(s.shutdown_seconds, 300) << c.what;
    EXPECT_STREQ(s.ups_program, "batchrun.exe") << c.what;
    EXPECT_EQ(cwd(), "C:\\WINDOWS") << c.what;
    save_unread_messages();
    // Looks for the key alone, since what else remains of the damaged file differs from case to
    // case.
    EXPECT_NE(ini_text().find("Unreadmessages=0"), std::string::npos) << c.what;
  }
}

TEST_F(SettingsTest, OverlongAndBinaryValuesAreCutNotOverrun) {
  // The three odd bytes count towards the limit, so 128 of the v's are expected to remain.
  const std::string value = std::string("\x01\x7f\xff", 3) + std::string(500, 'v');
  write_ini("[vantrel]\r\nUPSProgramargs=" + value + "\r\nInbox=" + value +
            "\r\nComport=" + std::string(300, '9') + "\r\nVerbose=1\r\n");
  read_settings();
  const MonitorState& s = state();
  EXPECT_EQ(std::string(s.ups_program_args), value.substr(0, 131));
  EXPECT_EQ(std::string(s.inbox_path), value.substr(0, 131));
  // Three hundred nines overflow any integer type, so no particular port is demanded, just one in
  // the range 1 to 4.
  EXPECT_GE(s.port_number, 1);
  EXPECT_LE(s.port_number, 4);
  // This key follows the overlong lines, so reading it correctly shows that they did not swallow
  // the next line.
  EXPECT_EQ(s.verbose, 1);
}

}  // namespace
