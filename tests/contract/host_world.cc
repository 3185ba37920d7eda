// The contract tests' world on the Linux host: the test's code runs in this process, which is
// the running program; whatever a run leaves behind (windows, timers, queued messages) is
// taken away after it, so the next run starts as a fresh program would.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/win.h"
#include "tests/contract/world.h"
#include "tests/support/temp_folder.h"
#include "tests/support/top_windows.h"

namespace contract {
namespace {

std::unique_ptr<support::TempFolder>& folder() {
  static std::unique_ptr<support::TempFolder> f;
  return f;
}

class HostWorldListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    folder() = std::make_unique<support::TempFolder>();
  }
  void OnTestEnd(const ::testing::TestInfo&) override { folder().reset(); }
};

const bool listener_added = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new HostWorldListener);
  return true;
}();

/// The run's own windows are gone with it; a WM_QUIT it posted last is taken too.
void end_of_run() {
  for (HWND hwnd : support::top_windows()) DestroyWindow(hwnd);
  UINT marker = SetTimer(0, 0, 1, nullptr);
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0) || msg.message == WM_QUIT) {
    if (msg.message == WM_TIMER && msg.hwnd == 0 && msg.wParam == marker)
      break;
  }
  KillTimer(0, marker);
}

}  // namespace

void run_program(const std::function<void()>& body) {
  body();
  end_of_run();
}

std::string scratch_path(const std::string& name) {
  return *folder() / name;
}

std::string scratch_bytes(const std::string& name) {
  return support::read_bytes(*folder() / name);
}

}  // namespace contract
