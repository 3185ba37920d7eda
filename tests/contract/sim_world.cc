// The contract tests' world on the simulated PC: each run is a fresh PC whose one program is
// the test's code, run until it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/sim/sim_pc.h"
#include "tests/contract/world.h"
#include "tests/support/temp_folder.h"

namespace contract {
namespace {

const std::function<void()>* running_body = nullptr;

int body_as_program(HINSTANCE, HINSTANCE, char*, int) {
  (*running_body)();
  return 0;
}

/// One disk folder for the whole test, so the files of one run are there for the next.
std::filesystem::path& disk_folder() {
  static std::filesystem::path folder;
  return folder;
}

class SimWorldListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    folder_ = std::make_unique<support::TempFolder>();
    disk_folder() = folder_->path();
  }
  void OnTestEnd(const ::testing::TestInfo&) override { folder_.reset(); }
  std::unique_ptr<support::TempFolder> folder_;
};

const bool listener_added = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new SimWorldListener);
  return true;
}();

}  // namespace

void run_program(const std::function<void()>& body) {
  running_body = &body;
  sim::SimPC pc(disk_folder().string(), sim::Programs{&body_as_program, nullptr, nullptr});
  pc.start_windows();
  // A week of virtual time: the body ends long before, or the test is wrong.
  pc.run(7LL * 24 * 3600 * 1000);
  running_body = nullptr;
}

std::string scratch_path(const std::string& name) {
  return "C:\\" + name;
}

std::string scratch_bytes(const std::string& name) {
  return support::read_bytes((disk_folder() / name).string());
}

}  // namespace contract
