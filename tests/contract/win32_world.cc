// The contract tests' world on Windows: the test's code runs in this process, which is the
// running program, and each test's files lie in a fresh folder under the user's temporary
// folder, given as a Windows path (which is the DOS path on this backend's disk).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/contract/world.h"

namespace contract {
namespace {

class ScratchFolder {
 public:
  ScratchFolder() {
    static int count = 0;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
      path_ = base / ("vantrel-" + std::to_string(std::rand()) + "-" + std::to_string(++count));
      std::error_code error;
      if (std::filesystem::create_directory(path_, error) || error)
        break;
    }
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::unique_ptr<ScratchFolder>& folder() {
  static std::unique_ptr<ScratchFolder> f;
  return f;
}

class Win32WorldListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    folder() = std::make_unique<ScratchFolder>();
  }
  void OnTestEnd(const ::testing::TestInfo&) override { folder().reset(); }
};

const bool listener_added = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new Win32WorldListener);
  return true;
}();

}  // namespace

void run_program(const std::function<void()>& body) {
  body();
}

std::string scratch_path(const std::string& name) {
  return *folder() / name;
}

std::string scratch_bytes(const std::string& name) {
  std::ifstream in(*folder() / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace contract
