// A PC of one test for the programs that the Windows tests start: a Windows directory with
// VANTREL.INI, a working directory for the log, and the fake port's record, named by the
// environment that the programs inherit while the test runs.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/win32/process_run.h"

namespace win32_test {

inline std::string read_text(const std::filesystem::path& path) {
  return support::read_bytes(path);
}

/// The quoted path of a program of the build.
inline std::string program(const std::string& name) {
  return "\"" + program_folder() + name + "\"";
}

class TestMachine {
 public:
  /// `settings`: the lines of the section [vantrel] after Directory, each ended by CR LF.
  explicit TestMachine(const std::string& settings) {
    static int count = 0;
    root_ = std::filesystem::temp_directory_path() /
            ("vantrel-pc-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count));
    std::filesystem::create_directories(root_ / "windows");
    std::filesystem::create_directories(work());
    std::ofstream out(ini(), std::ios::binary);
    out << "[vantrel]\r\nDirectory=" << work().string() << "\r\n" << settings;
    out.close();
    SetEnvironmentVariableA("VANTREL_WINDIR", (root_ / "windows").string().c_str());
    SetEnvironmentVariableA("VANTREL_FAKE_RECORD", record().string().c_str());
  }
  ~TestMachine() {
    for (const char* name : {"VANTREL_WINDIR", "VANTREL_FAKE_RECORD", "VANTREL_FAKE_CTS"})
      SetEnvironmentVariableA(name, nullptr);
    std::error_code error;
    std::filesystem::remove_all(root_, error);
  }
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  std::filesystem::path work() const { return root_ / "work"; }
  std::filesystem::path ini() const { return root_ / "windows" / "VANTREL.INI"; }
  std::filesystem::path log() const { return work() / "VANTREL.LOG"; }
  std::filesystem::path record() const { return root_ / "lines.txt"; }

  /// Waits `seconds` at most until the log holds `part` past its first `offset` bytes.
  bool log_after(size_t offset, const std::string& part, int seconds) const {
    for (int i = 0; i < seconds * 10; ++i) {
      std::string text = read_text(log());
      if (text.size() > offset && text.find(part, offset) != std::string::npos)
        return true;
      Sleep(100);
    }
    return false;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace win32_test
