// Starting programs without a shell, and leaving the session, against the real OS (the
// machine's power behind the recording stand-in).
#include "platform/host/host_shell.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/common/command_words.h"
#include "platform/host/host_serial.h"
#include "platform/host/host_shutdown_record.h"
#include "platform/win.h"
#include "power/shutdown.h"
#include "tests/host/host_power_fake.h"
#include "tests/host/host_serial_fake.h"
#include "tests/host/host_test_util.h"

namespace {

using host_test::read_file;
using host_test::TempDir;

/// Waits until the recorder has written its file (the program runs on its own).
std::string wait_for_record(const std::string& path) {
  for (int i = 0; i < 250; ++i) {
    std::string text = read_file(path);
    if (!text.empty() && text.back() == '\n') {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return read_file(path);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "";
}

TEST(ShellExecute, ResultsBelow32NameWhatWentWrong) {
  TempDir dir;
  host_test::write_file(dir / "plain.txt", "not a program\n");
  struct Case {
    const char* what;
    std::string file;
    std::string directory;
    int expected;
  } cases[] = {
      {"missing program", dir / "no-such-program", "", 2},
      {"missing program along PATH", "vantrel-no-such-program-anywhere", "", 2},
      {"empty name", "", "", 2},
      {"missing start directory", "/bin/true", dir / "no-such-folder", 3},
      {"not executable", dir / "plain.txt", "", 5},
  };
  for (const auto& c : cases) {
    HINSTANCE r = ShellExecute(0, "open", c.file.c_str(), "", c.directory.c_str(), 0);
    EXPECT_EQ(r, c.expected) << c.what;
  }
}

TEST(ShellExecute, StartsTheProgramInItsDirectoryWithItsArgumentsAndDoesNotWait) {
  TempDir dir;
  std::string record = dir / "argv.txt";
  host_test::write_recorder(dir / "recorder", record);
  auto before = std::chrono::steady_clock::now();
  HINSTANCE r = ShellExecute(0, "open", (dir / "recorder").c_str(), "poweroff.wbt  -now",
                             dir.path().c_str(), SW_HIDE);
  EXPECT_GE(r, 32);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  EXPECT_EQ(wait_for_record(record), dir.path() + "\npoweroff.wbt\n-now\n");
}

TEST(ShellExecute, ADosPathFindsTheProgramWithoutRegardToCase) {
  TempDir dir;
  std::string record = dir / "argv.txt";
  host_test::write_recorder(dir / "recorder", record);
  // Z: is the host's "/" unless the environment maps it elsewhere.
  if (getenv("VANTREL_DRIVE_Z"))
    GTEST_SKIP() << "Z: is mapped elsewhere here";
  std::string dos = "Z:" + dir.path() + "/RECORDER";
  for (char& c : dos)
    if (c == '/')
      c = '\\';
  ASSERT_GE(ShellExecute(0, "open", dos.c_str(), "x", dir.path().c_str(), SW_HIDE), 32) << dos;
  EXPECT_EQ(wait_for_record(record), dir.path() + "\nx\n");
}

TEST(ShellExecute, ShellCharactersInTheSettingsArriveLiterally) {
  TempDir dir;
  std::string record = dir / "argv.txt";
  std::string canary = dir / "canary";
  host_test::write_recorder(dir / "recorder", record);
  std::string params = "$(touch " + canary + ") ;touch|" + canary + " `id` 'q' \"x\" >out *";
  HINSTANCE r = ShellExecute(0, "open", (dir / "recorder").c_str(), params.c_str(),
                             dir.path().c_str(), SW_HIDE);
  ASSERT_GE(r, 32);
  std::string expected =
      dir.path() + "\n$(touch\n" + canary + ")\n;touch|" + canary + "\n`id`\n'q'\n\"x\"\n>out\n*\n";
  EXPECT_EQ(wait_for_record(record), expected);
  EXPECT_FALSE(host_test::exists(canary));
  EXPECT_FALSE(host_test::exists(dir / "out"));
}

TEST(ShellExecute, AProgramThatEndedIsReapedAndLeavesNoZombie) {
  TempDir dir;
  std::string record = dir / "argv.txt";
  host_test::write_recorder(dir / "recorder", record);
  ASSERT_GE(ShellExecute(0, "open", (dir / "recorder").c_str(), "x", nullptr, SW_HIDE), 32);
  wait_for_record(record);
  // Once reaped there is no child left: waitpid has nothing to wait for.
  for (int i = 0; i < 100; ++i) {
    host::reap_children();
    if (::waitpid(-1, nullptr, WNOHANG) < 0)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_LT(::waitpid(-1, nullptr, WNOHANG), 0);
  EXPECT_EQ(errno, ECHILD);
}

TEST(SplitWords, BlanksAndTabsSeparateAndNothingElseIsSpecial) {
  using V = std::vector<std::string>;
  EXPECT_EQ(command_words::split(nullptr), V{});
  EXPECT_EQ(command_words::split("   "), V{});
  EXPECT_EQ(command_words::split(" a\tb  c "), (V{"a", "b", "c"}));
  EXPECT_EQ(command_words::split("\"a b\""), (V{"\"a", "b\""}));
}

/// The end program that vantrel's entry names at its start.
void name_torvi_as_the_monitor_does() {
  host::set_end_program(kTorviName, "torvi", "vantrel");
}

// ---- ExitWindowsExec, run in a child process: an accepted poweroff ends the process ----------

/// What one child saw: its window's messages and the machine's calls, in order, one a line.
std::string events_file;
bool window_refuses = false;

LRESULT answering_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_QUERYENDSESSION) {
    host_test::RecordingPower::append_line(events_file, "query");
    return window_refuses ? FALSE : TRUE;
  }
  if (msg == WM_ENDSESSION)
    host_test::RecordingPower::append_line(events_file, "endsession " + std::to_string(wp));
  return DefWindowProc(hwnd, msg, wp, lp);
}

struct Leaving {
  const char* what;
  std::string program;
  const char* params;
  bool window_refuses;
  bool system_accepts;
  bool run_folder;  ///< the root has its run folder, so the record can be written
  int status;       ///< 0: the process ended with the session; 10: the call came back
  const char* events;
  const char* record;  ///< the record left behind, or null for none
};

/// In a child: a window that agrees or refuses, COM1 to COM4 on fake devices, the recording
/// machine, and ExitWindowsExec. The child's status: 0 when the session ended, 10 when the
/// call came back.
int leave_in_child(const Leaving& c, const TempDir& root) {
  events_file = root / "events";
  host_test::Process p = host_test::Process::fork_running([&] {
    static host_test::FakeSerialSystem serial;
    serial.environment["VANTREL_COM2"] = "/dev/ttyUSB4";
    host::use_serial_system(&serial);
    static host_test::RecordingPower power;
    power.accept = c.system_accepts;
    power.events_file = events_file;
    host::use_machine_power(&power);
    host::use_record_root(root.path());
    WNDCLASS wc;
    wc.lpfnWndProc = answering_proc;
    wc.lpszClassName = "ExitTest";
    RegisterClass(&wc);
    window_refuses = c.window_refuses;
    CreateWindow("ExitTest", "Exit test", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, 0, nullptr);
    BOOL left = ExitWindowsExec(c.program.c_str(), c.params);
    return left ? 20 : 10;
  });
  int status = p.wait(30);
  if (status != c.status)
    ADD_FAILURE() << c.what << ": standard error: " << p.err();
  return status;
}

TEST(ExitWindowsExec, AsksTheWindowsThenTheSystemAndLeavesTheRecordForTheEnd) {
  name_torvi_as_the_monitor_does();
#ifndef TORVI_EXE
  GTEST_SKIP() << "torvi is not built";
#else
  if (host::own_folder() + "/torvi" != std::string(TORVI_EXE))
    GTEST_SKIP() << "torvi is not beside this test program";
  const char* kRecord = "vantrel ups-shutdown 1\nargs COM2 OFF\ndevice /dev/ttyUSB4\n";
  Leaving cases[] = {
      {"accepted", "C:\\VANTREL\\TORVI.EXE", "COM2 OFF", false, true, true, 0,
       "query\npower-off\nendsession 1\n", kRecord},
      {"torvi's words in any case", "D:\\Tools\\torvi.exe", "com2 off", false, true, true, 0,
       "query\npower-off\nendsession 1\n", kRecord},
      // The disks come first: without a record the poweroff still goes on, the supply is
      // then simply not switched off at its end.
      {"no record possible", "C:\\VANTREL\\TORVI.EXE", "COM2 OFF", false, true, false, 0,
       "query\npower-off\nendsession 1\n", nullptr},
      {"the system refuses", "C:\\VANTREL\\TORVI.EXE", "COM2 OFF", false, false, true, 10,
       "query\npower-off\nendsession 0\nsync\n", nullptr},
      {"a window refuses", "C:\\VANTREL\\TORVI.EXE", "COM2 OFF", true, true, true, 10,
       "query\nendsession 0\nsync\n", nullptr},
      // Only torvi can run at the end of a poweroff: any other program would be a command
      // taken from the settings and run as root.
      {"another program", "/bin/true", "COM2 OFF", false, true, true, 10, "sync\n", nullptr},
      {"no program", "", "COM2 OFF", false, true, true, 10, "sync\n", nullptr},
  };
  for (const Leaving& c : cases) {
    TempDir root;
    if (c.run_folder)
      std::filesystem::create_directories(root / "run");
    EXPECT_EQ(leave_in_child(c, root), c.status) << c.what;
    EXPECT_EQ(read_file(root / "events"), c.events) << c.what;
    std::string record = root / "run/vantrel/ups-shutdown";
    if (c.record)
      EXPECT_EQ(read_file(record), c.record) << c.what;
    else
      EXPECT_FALSE(host_test::exists(record)) << c.what;
  }
#endif
}

TEST(FindProgram, TorviExeIsTheInstalledTorvi) {
  name_torvi_as_the_monitor_does();
  TempDir dir;
  std::string fake_torvi = dir / "torvi";
  host_test::write_recorder(fake_torvi, dir / "unused");
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  // Beside this executable first; along PATH otherwise.
  std::string beside = host::own_folder() + "/torvi";
  std::string expected = host_test::exists(beside) ? beside : fake_torvi;
  setenv("PATH", dir.path().c_str(), 1);
  for (const char* name : {"C:\\VANTREL\\TORVI.EXE", "\\torvi.exe", "D:\\Tools\\Torvi.Exe"})
    EXPECT_EQ(host::find_program(name, ""), expected) << name;
  EXPECT_EQ(host::find_program("C:\\VANTREL\\TORVIX.EXE", ""), "");
  setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
