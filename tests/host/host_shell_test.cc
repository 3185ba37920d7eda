// Starting programs without a shell, and leaving into another program, against the real OS.
#include "platform/host/host_shell.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/common/command_words.h"
#include "platform/win.h"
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

// ---- ExitWindowsExec, run in a child process so that the test binary is not replaced --------

int answer = TRUE;
int queries = 0;
LRESULT answering_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_QUERYENDSESSION) {
    ++queries;
    return answer;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

/// In a child: a window that answers `reply`, then ExitWindowsExec. The child's status: 0
/// when the program replaced it (the recorder ends with 0), 10 + queries when it came back.
int exit_windows_in_child(const std::string& program, const std::string& params, int reply) {
  pid_t pid = ::fork();
  if (pid == 0) {
    answer = reply;
    WNDCLASS wc;
    wc.lpfnWndProc = answering_proc;
    wc.lpszClassName = "ExitTest";
    RegisterClass(&wc);
    CreateWindow("ExitTest", "Exit test", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, 0, nullptr);
    ExitWindowsExec(program.c_str(), params.c_str());
    ::_exit(10 + queries);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ExitWindowsExec, ReplacesTheProcessWithTheProgramAndItsArguments) {
  TempDir dir;
  std::string record = dir / "argv.txt";
  host_test::write_recorder(dir / "recorder", record);
  EXPECT_EQ(exit_windows_in_child(dir / "recorder", "COM2 OFF", TRUE), 0);
  std::string text = read_file(record);
  EXPECT_NE(text.find("\nCOM2\nOFF\n"), std::string::npos) << text;
}

TEST(ExitWindowsExec, ComesBackWhenItCannotBeDone) {
  TempDir dir;
  std::string record = dir / "argv.txt";
  host_test::write_recorder(dir / "recorder", record);
  // A missing program: nobody is asked, since the session could not end into it anyway.
  EXPECT_EQ(exit_windows_in_child(dir / "missing", "COM2 OFF", TRUE), 10);
  // A window that refuses: asked once, and nothing runs.
  EXPECT_EQ(exit_windows_in_child(dir / "recorder", "COM2 OFF", FALSE), 11);
  EXPECT_FALSE(host_test::exists(record));
}

TEST(ExitWindowsExec, TorviExeInTheWorkDirectoryRunsTheInstalledTorvi) {
#ifndef TORVI_EXE
  GTEST_SKIP() << "torvi is not built";
#else
  if (host::own_folder() + "/torvi" != std::string(TORVI_EXE))
    GTEST_SKIP() << "torvi is not beside this test program";
  // Without OFF torvi only shows its port and ends; every COMn names a missing device.
  host_test::Process p = host_test::Process::fork_running([] {
    for (int n = 1; n <= 4; ++n) {
      std::string name = "VANTREL_COM" + std::to_string(n);
      setenv(name.c_str(), "/nonexistent/vantrel-test/tty", 1);
    }
    ExitWindowsExec("C:\\VANTREL\\TORVI.EXE", "COM2");
    return 99;
  });
  EXPECT_EQ(p.wait(20), 0);
  EXPECT_EQ(p.out(), "torvi.c version 1.0 Com Port Address: 02f8\n");
#endif
}

TEST(FindProgram, TorviExeIsTheInstalledTorvi) {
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
