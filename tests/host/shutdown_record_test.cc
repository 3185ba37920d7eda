// The shutdown record: written and read back, its folder made, and everything that is not a
// record refused whole, whoever put it there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/host/host_shutdown_record.h"
#include "tests/host/host_test_util.h"

namespace {

using host::RecordFound;
using host::ShutdownRecord;
using host_test::TempDir;

/// A root with its run folder, as the machine has one.
struct Root {
  TempDir dir;
  // Only run is made here. A test that plants a record by hand must first make run/vantrel itself,
  // while write_record is expected to make that folder on its own.
  Root() { std::filesystem::create_directories(dir / "run"); }
  std::string path() const { return dir.path(); }
  std::string record() const { return dir / "run/vantrel/ups-shutdown"; }
};

// Goes through the whole life of a record: written, compared byte for byte, replaced, read back
// and removed.
TEST(ShutdownRecord, WrittenAndReadBackWithItsFolderMadeAndSafeModes) {
  Root root;
  ShutdownRecord written{2, true, "/dev/ttyUSB0"};
  ::umask(077);  // the service's own umask must not hide the record from the hook
  // Under umask 077 a file created with mode 0644 would come out as 0600, so the mode check below
  // holds only if the writer does not leave the mode to the umask. The umask belongs to the whole
  // process, so 022 is set again before an assertion can leave the test.
  std::string why = host::write_record(root.path(), written);
  ::umask(022);
  ASSERT_EQ(why, "");
  // Port 2 and off true become the words "COM2 OFF". The full text is compared because the reader
  // accepts nothing but this exact form.
  EXPECT_EQ(host_test::read_file(root.record()),
            "vantrel ups-shutdown 1\nargs COM2 OFF\ndevice /dev/ttyUSB0\n");
  struct stat st;
  // lstat does not follow links, so a symbolic link at this place would fail the S_ISREG check.
  ASSERT_EQ(::lstat(root.record().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The mask 07777 also takes in the setuid, setgid and sticky bits, so none of them may be set
  // either.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  ASSERT_EQ(::stat((root.dir / "run/vantrel").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  // A second record replaces the first whole, and no temporary file stays beside it.
  ASSERT_EQ(host::write_record(root.path(), ShutdownRecord{4, false, "/dev/serial/by-id/usb-X_1"}),
            "");
  ShutdownRecord read;
  std::string reason;
  // The second record differs from the first in port, off and device, so anything left over from
  // the first would show in the checks below.
  ASSERT_EQ(host::read_record(root.path(), &read, &reason), RecordFound::Valid) << reason;
  EXPECT_EQ(read.port, 4);
  EXPECT_FALSE(read.off);
  EXPECT_EQ(read.device, "/dev/serial/by-id/usb-X_1");
  int entries = 0;
  // directory_iterator passes over "." and "..", so a count of 1 means the record alone.
  for (const auto& entry : std::filesystem::directory_iterator(root.dir / "run/vantrel")) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);

  host::remove_record(root.path());
  // An absent record gives None, which is kept apart from Refused: something is there but may not
  // be used.
  EXPECT_EQ(host::read_record(root.path(), &read, &reason), RecordFound::None);
}

TEST(ShutdownRecord, NotWrittenWhereItCannotBeOrForADeviceItMustNotName) {
  TempDir bare;  // no run folder: only the record's own folder is ever made
  EXPECT_NE(host::write_record(bare.path(), ShutdownRecord{1, true, "/dev/ttyS0"}), "");
  EXPECT_FALSE(host_test::exists(bare / "run"));
  Root root;
  // "/dev/../etc/shadow" begins with /dev/ and still leads out of it, so a check of the prefix
  // alone would not pass here.
  for (const char* device : {"ttyS0", "/dev/../etc/shadow", "/etc/passwd", "/dev/tty S0", ""})
    EXPECT_NE(host::write_record(root.path(), ShutdownRecord{1, true, device}), "") << device;
  EXPECT_FALSE(host_test::exists(root.record()));
}

TEST(ShutdownRecord, TheWordsAreReadAsTorviReadsThem) {
  // The place of a word decides its meaning. The first must be COM1 to COM4 as a whole, in either
  // case, else the port is 3; the second alone can set off. So {"OFF"} gives port 3 with off
  // false, {"COM5", "OFF"} gives port 3 with off true, and a third word changes nothing.
  struct Case {
    std::vector<std::string> words;
    int port;
    bool off;
  } cases[] = {
      {{"COM2", "OFF"}, 2, true},
      {{"com4", "off"}, 4, true},
      {{"COM1"}, 1, false},
      {{"COM5", "OFF"}, 3, true},
      {{"OFF"}, 3, false},
      {{}, 3, false},
      {{"COM1", "ON"}, 1, false},
      {{"COM2X", "OFF"}, 3, true},
      {{"COM2", "OFF", "x"}, 2, true},
      {{"COM1;reboot", "OFF"}, 3, true},
  };
  for (const Case& c : cases) {
    ShutdownRecord r = host::record_for_words(c.words);
    std::string name = c.words.empty() ? "(none)" : c.words[0];
    EXPECT_EQ(r.port, c.port) << name;
    EXPECT_EQ(r.off, c.off) << name;
  }
}

TEST(ShutdownRecord, WhatIsNotARecordIsRefusedWhole) {
  const std::string good = "vantrel ups-shutdown 1\nargs COM1 OFF\ndevice /dev/ttyS0\n";
  struct Case {
    const char* what;
    // A std::string, as a C string would end at the NUL byte of one case. That case gives its
    // length by hand: 23 bytes for the first line, 14 for the second and 19 for the third make 56.
    // Change the number whenever that text changes.
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no last line end", good.substr(0, good.size() - 1)},
      {"another format", "vantrel ups-shutdown 2\nargs COM1 OFF\ndevice /dev/ttyS0\n"},
      {"a port out of range", "vantrel ups-shutdown 1\nargs COM5 OFF\ndevice /dev/ttyS0\n"},
      {"a port in small letters", "vantrel ups-shutdown 1\nargs com1 OFF\ndevice /dev/ttyS0\n"},
      {"a word more", "vantrel ups-shutdown 1\nargs COM1 OFF; reboot\ndevice /dev/ttyS0\n"},
      {"a command", "vantrel ups-shutdown 1\nargs $(reboot)\ndevice /dev/ttyS0\n"},
      {"a relative device", "vantrel ups-shutdown 1\nargs COM1 OFF\ndevice ttyS0\n"},
      {"a device outside /dev", "vantrel ups-shutdown 1\nargs COM1 OFF\ndevice /etc/shadow\n"},
      {"a way out of /dev", "vantrel ups-shutdown 1\nargs COM1 OFF\ndevice /dev/../etc/x\n"},
      {"a blank in the device", "vantrel ups-shutdown 1\nargs COM1 OFF\ndevice /dev/tty S0\n"},
      {"CR LF line ends", "vantrel ups-shutdown 1\r\nargs COM1 OFF\r\ndevice /dev/ttyS0\r\n"},
      {"a NUL byte",
       std::string("vantrel ups-shutdown 1\nargs COM1 OFF\ndevice /dev/tty\0S0\n", 56)},
      {"a line more", good + "program /bin/sh\n"},
      {"lines swapped", "vantrel ups-shutdown 1\ndevice /dev/ttyS0\nargs COM1 OFF\n"},
      {"too long",
       "vantrel ups-shutdown 1\nargs COM1 OFF\ndevice /dev/" + std::string(300, 'a') + "\n"},
  };
  for (const Case& c : cases) {
    ShutdownRecord r;
    // parse_record returns the reason for a refusal, and an empty string when the text is a
    // record.
    EXPECT_NE(host::parse_record(c.text, &r), "") << c.what;
    Root root;
    std::filesystem::create_directories(root.dir / "run/vantrel");
    // The same text is then read from disk, in a fresh root for each case. Even the empty file
    // must be Refused, not None.
    host_test::write_file(root.record(), c.text);
    std::string why;
    EXPECT_EQ(host::read_record(root.path(), &r, &why), RecordFound::Refused) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
  ShutdownRecord r;
  // The unchanged text parses, which shows that the cases derived from it fail because of their
  // one change.
  EXPECT_EQ(host::parse_record(good, &r), "");
}

TEST(ShutdownRecord, ALinkAFolderOrAPipeInItsPlaceIsRefused) {
  Root root;
  std::filesystem::create_directories(root.dir / "run/vantrel");
  // The link's target is a well-formed record, so only the link itself can be the ground for
  // refusal.
  host_test::write_file(root.dir / "elsewhere",
                        "vantrel ups-shutdown 1\nargs COM1 OFF\ndevice /dev/ttyS0\n");
  ShutdownRecord r;
  std::string why;
  ASSERT_EQ(::symlink((root.dir / "elsewhere").c_str(), root.record().c_str()), 0);
  EXPECT_EQ(host::read_record(root.path(), &r, &why), RecordFound::Refused);
  EXPECT_EQ(why, "a symbolic link");
  ::unlink(root.record().c_str());
  // Opening a FIFO to read normally blocks until a writer opens it. No writer comes here, so a
  // plain blocking open would hang the test.
  ASSERT_EQ(::mkfifo(root.record().c_str(), 0644), 0);
  EXPECT_EQ(host::read_record(root.path(), &r, &why), RecordFound::Refused);  // and no wait
  EXPECT_EQ(why, "not a regular file");
  ::unlink(root.record().c_str());
  std::filesystem::create_directories(root.record());
  EXPECT_EQ(host::read_record(root.path(), &r, &why), RecordFound::Refused);
}

// Only root and the owner of the record's folder (the service's user, for whom systemd makes
// it) may have put the record there: a link at any step below the root, or a folder or file
// that another user owns or may write, makes it no record at all.
TEST(ShutdownRecord, ARecordAnotherUserCouldHaveWrittenIsRefused) {
  constexpr uid_t kOther = 65534;
  const char* good = "vantrel ups-shutdown 1\nargs COM1 OFF\ndevice /dev/ttyS0\n";
  struct Case {
    const char* what;
    // Lambdas without captures convert to this plain function pointer. That is why the first one
    // writes the record's text out again instead of using `good`.
    bool (*plant)(const Root& root);  ///< false: cannot be set up here
    const char* why;
  } cases[] = {
      {"a link at run",
       [](const Root& r) {
         // This also removes the record the loop planted, so a valid one is put behind the link.
         std::filesystem::remove_all(r.dir / "run");
         std::filesystem::create_directories(r.dir / "elsewhere/vantrel");
         host_test::write_file(r.dir / "elsewhere/vantrel/ups-shutdown",
                               "vantrel ups-shutdown 1\nargs COM1 OFF\ndevice /dev/ttyS0\n");
         return ::symlink((r.dir / "elsewhere").c_str(), (r.dir / "run").c_str()) == 0;
       },
       "run is a symbolic link or not a folder"},
      {"a link at run/vantrel",
       [](const Root& r) {
         std::filesystem::create_directories(r.dir / "elsewhere");
         // The record is moved out first because std::filesystem::remove does not delete a folder
         // that still has something in it.
         std::filesystem::rename(r.record(), r.dir / "elsewhere/ups-shutdown");
         std::filesystem::remove(r.dir / "run/vantrel");
         return ::symlink((r.dir / "elsewhere").c_str(), (r.dir / "run/vantrel").c_str()) == 0;
       },
       "run/vantrel is a symbolic link or not a folder"},
      {"a folder every user may write",
       [](const Root& r) {
         std::filesystem::create_directories(r.dir / "run/vantrel");
         return ::chmod((r.dir / "run/vantrel").c_str(), 0777) == 0;
       },
       "run/vantrel may be written by other users"},
      {"a run folder every user may write",
       [](const Root& r) {
         std::filesystem::create_directories(r.dir / "run/vantrel");
         // 01777 is the mode of /tmp: the sticky bit keeps users from removing each other's files,
         // but they may still create new names, so the folder is refused all the same.
         return ::chmod((r.dir / "run").c_str(), 01777) == 0;
       },
       "run may be written by other users"},
      {"a record every user may write",
       [](const Root& r) {
         std::filesystem::create_directories(r.dir / "run/vantrel");
         return ::chmod(r.record().c_str(), 0666) == 0;
       },
       "the record may be written by other users"},
      {"a record of another user",
       [](const Root& r) {
         std::filesystem::create_directories(r.dir / "run/vantrel");
         // Giving a file away needs root, so without it the chown is not tried and the case
         // reports that it cannot be set up.
         return ::geteuid() == 0 && ::chown(r.record().c_str(), kOther, kOther) == 0;
       },
       "the record belongs to another user"},
      {"a run folder of another user",
       [](const Root& r) {
         std::filesystem::create_directories(r.dir / "run/vantrel");
         // chown changes run alone, not what lies in it. Unlike run/vantrel, this folder may not
         // belong to the service's user.
         return ::geteuid() == 0 && ::chown((r.dir / "run").c_str(), kOther, kOther) == 0;
       },
       "run belongs to another user"},
  };
  for (const Case& c : cases) {
    Root root;
    std::filesystem::create_directories(root.dir / "run/vantrel");
    host_test::write_file(root.record(), good);
    ::chmod(root.record().c_str(), 0644);
    // A case that cannot be set up fails the test instead of being skipped, so the test passes
    // only as root.
    if (!c.plant(root)) {
      ADD_FAILURE() << c.what << ": cannot be set up" << (::geteuid() != 0 ? " (not root)" : "");
      continue;
    }
    ShutdownRecord r;
    std::string why;
    EXPECT_EQ(host::read_record(root.path(), &r, &why), RecordFound::Refused) << c.what;
    // The exact reason is compared, so a refusal by some other check does not count as a pass.
    EXPECT_EQ(why, c.why) << c.what;
  }
  // The service's own record, in its folder, is the one taken.
  Root root;
  std::filesystem::create_directories(root.dir / "run/vantrel");
  host_test::write_file(root.record(), good);
  // As root, folder and record both go to the same other user while run stays root's. Above, the
  // record alone was given to that user and was refused: what counts is that its owner matches the
  // folder's.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((root.dir / "run/vantrel").c_str(), kOther, kOther), 0);
    ASSERT_EQ(::chown(root.record().c_str(), kOther, kOther), 0);
  }
  ShutdownRecord r;
  std::string why;
  EXPECT_EQ(host::read_record(root.path(), &r, &why), RecordFound::Valid) << why;
}

// The hook takes no link on the device's path: a name through links is recorded as the device
// it leads to, while one that leads outside /dev/ or nowhere stays as it is (and is refused).
TEST(ShutdownRecord, TheDeviceIsRecordedByItsRealPath) {
  // /dev/fd/N is reached through links and leads to the file open as N, here /dev/null. The
  // descriptor must stay open until the loop is done, or the name would lead nowhere.
  int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null_fd, 0);
  TempDir dir;
  host_test::write_file(dir / "plain", "");
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/fd/" + std::to_string(null_fd), "/dev/null"},
      {"/dev/null", "/dev/null"},
      {dir / "plain", dir / "plain"},
      {"/dev/vantrel-test-missing/ttyX", "/dev/vantrel-test-missing/ttyX"},
  };
  for (const auto& [named, recorded] : cases) EXPECT_EQ(host::record_device_of(named), recorded);
  ::close(null_fd);
}

}  // namespace
