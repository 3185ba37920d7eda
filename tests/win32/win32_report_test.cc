// What the program reports outside its window reaches the event log with its kind: a loss is a
// warning and its recovery information (a failed start and a refused end of the session are
// errors: win32_shell_test.cc, comm_port_test.py).
#include "platform/win32/win32_report.h"

#include <gtest/gtest.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/common/dos_disk.h"
#include "platform/win32/win32_disk.h"
#include "tests/win32/win32_fake.h"

namespace {

using win32::EventKind;
using win32_test::OnFakeWindows;

bool starts_with(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

/// One line appended to LOG.TXT of the disk's current folder; false when it cannot be opened.
bool append_line(DosDisk& disk) {
  dos::FILE* log = disk.fopen("LOG.TXT", "a");
  if (!log)
    return false;
  disk.fputs("a line\n", log);
  disk.fclose(log);
  return true;
}

TEST(Win32Report, AFileThatCannotBeWrittenIsAWarningAndWritingItAgainInformation) {
  OnFakeWindows windows;
  static int count = 0;
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("vantrel-report-" + std::to_string(_getpid()) + "-" + std::to_string(++count));
  std::filesystem::create_directories(folder);
  std::string file = (folder / "LOG.TXT").string();
  {
    DosDisk disk;
    win32::configure_disk(disk, _getdrives(), "", folder.string());
    disk.set_reporter(&win32::disk_reporter());
    ASSERT_TRUE(append_line(disk));
    ASSERT_EQ(_chmod(file.c_str(), _S_IREAD), 0);  // read-only, as Windows marks it
    EXPECT_FALSE(append_line(disk));
    EXPECT_FALSE(append_line(disk)) << "a loss is told once";
    ASSERT_EQ(_chmod(file.c_str(), _S_IREAD | _S_IWRITE), 0);
    EXPECT_TRUE(append_line(disk));
  }
  const std::vector<std::string>& events = windows.fake.events;
  ASSERT_EQ(events.size(), 2u) << windows.fake.err;
  // The loss's own line ends in the words of its recovery.
  EXPECT_TRUE(starts_with(events[0], "warning cannot write ")) << events[0];
  EXPECT_NE(events[0].find("lost until writing works again"), std::string::npos) << events[0];
  EXPECT_TRUE(starts_with(events[1], "information writing ")) << events[1];
  EXPECT_EQ(windows.fake.err, events[0].substr(8) + "\n" + events[1].substr(12) + "\n")
      << "the same lines on the standard error";
  std::filesystem::remove_all(folder);
}

// The forms of the lines that the disk and the ports give, beside those written above and in
// win32_serial_test.cc: each loss is a warning even where it names its recovery.
TEST(Win32Report, LossesAreWarningsAndRecoveriesInformation) {
  struct Case {
    const char* line;
    EventKind kind;
  };
  const Case cases[] = {
      {"cannot read C:\\WINDOWS\\VANTREL.INI: Permission denied; its settings are taken as "
       "their defaults",
       EventKind::Warning},
      {"cannot use COM2 (\\\\.\\COM7): no such port", EventKind::Warning},
      {"COM2 (\\\\.\\COM7) is gone: no CTS until it is back", EventKind::Warning},
      {"COM2 (\\\\.\\COM7) is back: port reopened", EventKind::Information},
      {"cannot write C:\\VANTREL.LOG: No space left on device; what is written there is lost "
       "until writing works again",
       EventKind::Warning},
      {"writing C:\\VANTREL.LOG works again", EventKind::Information},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(win32::kind_of_loss_or_recovery(c.line), c.kind);
  }
}

}  // namespace
