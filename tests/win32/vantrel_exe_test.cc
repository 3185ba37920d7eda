// The monitor as a Windows program under Windows (Wine in the tests): its main window, menu and
// log on a fake port, its close, and vantrel.exe itself on a PC without the port it is told
// to use. Every program started here is ended by its handle at the end of its test.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/win32/process_run.h"

namespace {

namespace fs = std::filesystem;
using win32_test::program_folder;
using win32_test::Started;
using win32_test::wait_for_window;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// A Windows directory with VANTREL.INI and a working directory for the log, for one test;
/// VANTREL_WINDIR names it while the test runs.
class Machine {
 public:
  explicit Machine(const std::string& settings) {
    root_ = fs::temp_directory_path() / ("vantrel-exe-" + std::to_string(GetCurrentProcessId()) +
                                         "-" + std::to_string(count_++));
    fs::create_directories(root_ / "windows");
    fs::create_directories(root_ / "work");
    std::ofstream ini(root_ / "windows" / "VANTREL.INI", std::ios::binary);
    ini << "[vantrel]\r\nDirectory=" << work().string() << "\r\n" << settings;
    ini.close();
    SetEnvironmentVariableA("VANTREL_WINDIR", (root_ / "windows").string().c_str());
  }
  ~Machine() {
    SetEnvironmentVariableA("VANTREL_WINDIR", nullptr);
    std::error_code error;
    fs::remove_all(root_, error);
  }
  fs::path work() const { return root_ / "work"; }
  fs::path ini() const { return root_ / "windows" / "VANTREL.INI"; }

 private:
  static inline int count_ = 0;
  fs::path root_;
};

std::string quoted(const std::string& name) {
  return "\"" + program_folder() + name + "\"";
}

TEST(VantrelExe, OnAFakePortItShowsItsWindowLogsItsStartAndEndsWhenClosed) {
  Machine machine("Comport=2\r\nWindowsIO=1\r\nUPSFunction=1\r\n");
  Started monitor(quoted("monitor_on_fake_port.exe"));
  ASSERT_TRUE(monitor.running());
  HWND main = static_cast<HWND>(wait_for_window(monitor.id(), "MainWindow", "Vantrel", 30));
  ASSERT_NE(main, nullptr) << "no main window";
  for (int i = 0; i < 100 && !IsWindowVisible(main); ++i) Sleep(100);
  EXPECT_TRUE(IsWindowVisible(main)) << "shown once set up";
  // The menu of another process: Wine gives its handle, and its items only within the process
  // that made it, so the items are read here only when they can be.
  if (HMENU bar = GetMenu(main)) {
    char text[32] = "";
    if (GetMenuStringA(bar, 0, text, sizeof text, MF_BYPOSITION) > 0) {
      EXPECT_STREQ(text, "&Help");
    }
  }
  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(monitor.wait(30), 0) << "the monitor ends with status 0 when its window closes";
  std::string log = read_text(machine.work() / "VANTREL.LOG");
  EXPECT_NE(log.find("*** System booted or Vantrel.exe restarted at "), std::string::npos) << log;
  EXPECT_NE(log.find("\r\n"), std::string::npos) << "the log's lines end in CR LF";
  std::string ini = read_text(machine.ini());
  EXPECT_NE(ini.find("Unreadmessages=0"), std::string::npos) << ini;
}

TEST(VantrelExe, APortThatIsNotThereGivesTheFatalErrorBoxAndStatusZero) {
  Machine machine("Comport=2\r\nWindowsIO=1\r\n");
  Started monitor(quoted("vantrel.exe"));
  ASSERT_TRUE(monitor.running());
  HWND box = static_cast<HWND>(wait_for_window(monitor.id(), "#32770", "Fatal Error", 30));
  ASSERT_NE(box, nullptr) << "no Fatal Error box";
  std::string texts = "|";
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char text[128] = "";
    GetWindowTextA(child, text, sizeof text);
    texts += std::string(text) + "|";
  }
  EXPECT_NE(texts.find("|Couldn't open COMM port|"), std::string::npos) << texts;
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(monitor.wait(30), 0);
}

}  // namespace
