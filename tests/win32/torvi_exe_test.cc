// torvi.exe itself under Windows (Wine in the tests): its console output, its exit status and
// WIN.COM run in its place. The test prefix has no COM port at all, so the port is refused.
#include <gtest/gtest.h>
#include <process.h>

#include <filesystem>
#include <string>

#include "tests/win32/process_run.h"

namespace {

using win32_test::program_folder;
using win32_test::run_program;

std::string torvi() {
  return "\"" + program_folder() + "torvi.exe\"";
}

TEST(TorviExe, WithoutArgumentsPrintsTheBannerAndEndsWithZero) {
  win32_test::Ran ran = run_program(torvi(), "", 60);
  ASSERT_TRUE(ran.started);
  EXPECT_FALSE(ran.timed_out);
  EXPECT_EQ(ran.status, 0u);
  EXPECT_EQ(ran.out, "torvi.c version 1.0 Com Port Address: 03e8\n");
  EXPECT_EQ(ran.err, "cannot use COM3 (\\\\.\\COM3): no such port\n");
}

// Fourteen seconds of the program's own countdown and waits.
TEST(TorviExe, OffCountsDownAndRunsWinComInItsPlace) {
  namespace fs = std::filesystem;
  fs::path folder = fs::temp_directory_path() / ("torvi-" + std::to_string(_getpid()));
  fs::create_directories(folder);
  fs::copy_file(program_folder() + "win_com.exe", folder / "WIN.COM",
                fs::copy_options::overwrite_existing);
  win32_test::Ran ran = run_program(torvi() + " com2 off", folder.string(), 60);
  bool ran_windows = fs::exists(folder / "WIN.RAN");
  std::error_code error;
  fs::remove_all(folder, error);
  ASSERT_TRUE(ran.started);
  EXPECT_FALSE(ran.timed_out);
  EXPECT_EQ(ran.status, 7u) << "the status of what ran in its place";
  EXPECT_TRUE(ran_windows);
  EXPECT_EQ(ran.out, "torvi.c version 1.0 Com Port Address: 02f8\n");
  EXPECT_EQ(ran.err,
            "Power has failed - shutting system off in 10 seconds\n"
            "\r10  \r9  \r8  \r7  \r6  \r5  \r4  \r3  \r2  \r1  "
            "cannot use COM2 (\\\\.\\COM2): no such port\n"
            "\nPower was restored - restarting Windows\n");
}

}  // namespace
