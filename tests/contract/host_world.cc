// The contract tests' world on the Linux host: the test's code runs in this process, which is
// the running program; whatever a run leaves behind (windows, timers, queued messages) is
// taken away after it, so the next run starts as a fresh program would.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/host/host_serial.h"
#include "platform/win.h"
#include "tests/contract/serial_world.h"
#include "tests/contract/world.h"
#include "tests/host/host_serial_fake.h"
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
  void OnTestEnd(const ::testing::TestInfo&) override {
    folder().reset();
    serial_world::end();
  }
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

// ---- The serial ports: ttys of a fake system-call layer -------------------------------------

namespace contract::serial_world {
namespace {

std::unique_ptr<host_test::FakeSerialSystem>& fake() {
  static std::unique_ptr<host_test::FakeSerialSystem> sys;
  return sys;
}

std::string tty(int com_number) {
  return "/dev/ttyS" + std::to_string(com_number - 1);
}

host_test::FakeDevice& device(int com_number) {
  return fake()->devices[tty(com_number)];
}

}  // namespace

void fresh() {
  fake() = std::make_unique<host_test::FakeSerialSystem>();
  host::use_serial_system(fake().get());
}
void end() {
  if (!fake())
    return;
  host::use_serial_system(nullptr);
  fake().reset();
}
void remove_device(int com_number) {
  device(com_number).present = false;
}
void hold_elsewhere(int com_number) {
  device(com_number).held_elsewhere = true;
}
void set_cts(int com_number, bool on) {
  fake()->set_cts(tty(com_number), on);
}
bool pulse_cts(int com_number) {
  fake()->pulse_cts(tty(com_number));
  return true;
}
bool rts(int com_number) {
  return (device(com_number).lines & TIOCM_RTS) != 0;
}
bool dtr(int com_number) {
  return (device(com_number).lines & TIOCM_DTR) != 0;
}
void line_error(int com_number) {
  ++device(com_number).frame_count;
}

}  // namespace contract::serial_world
