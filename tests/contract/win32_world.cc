// The contract tests' world on Windows: the test's code runs in this process, which is the
// running program, and each test's files lie in a fresh folder under the user's temporary
// folder, given as a Windows path (which is the DOS path on this backend's disk).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/win.h"
#include "tests/contract/serial_world.h"
#include "tests/contract/world.h"
#include "tests/support/file_bytes.h"
#include "tests/win32/win32_fake.h"

namespace contract {
namespace {

// Ties a scratch folder and a fake Windows with four ports to the life of a single gtest test. The
// listener makes the folder as a test starts and drops both folder and fake when it ends, so
// scratch_path and scratch_bytes work only in between. The fake is built on request: a test calls
// fresh() before it touches a port, because the port functions dereference windows().
class ScratchFolder {
 public:
  ScratchFolder() {
    static int count = 0;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
      path_ = base / ("vantrel-" + std::to_string(std::rand()) + "-" + std::to_string(++count));
      std::error_code error;
      // A name already taken makes create_directory return false with no error, so after a taken
      // "-1" the next try ends in "-2". A real error ends the loop too, which would otherwise spin
      // forever.
      if (std::filesystem::create_directory(path_, error) || error)
        break;
    }
  }
  ~ScratchFolder() {
    std::error_code error;
    // The error_code overload keeps a file that cannot be deleted from throwing out of the
    // destructor.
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
  void OnTestEnd(const ::testing::TestInfo&) override {
    folder().reset();
    // Harmless for tests that never called fresh(): resetting an empty pointer does nothing.
    serial_world::end();
  }
};

// Initialising this constant registers the listener before the tests run; gtest then owns the
// object and deletes it.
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
  return support::read_bytes(*folder() / name);
}

}  // namespace contract

// ---- The serial ports: comm ports of a fake Windows -----------------------------------------

namespace contract::serial_world {
namespace {

std::unique_ptr<win32_test::OnFakeWindows>& windows() {
  static std::unique_ptr<win32_test::OnFakeWindows> fake;
  return fake;
}

std::string path(int com_number) {
  return "\\\\.\\COM" + std::to_string(com_number);
}

win32_test::FakeWindows::FakePort& port(int com_number) {
  return windows()->fake.port(path(com_number));
}

}  // namespace

void end() {
  windows().reset();
}
void fresh() {
  // Destroys the old fake first; the assignment alone would build the new one while the old still
  // existed.
  windows().reset();
  windows() = std::make_unique<win32_test::OnFakeWindows>();
  for (int n = 1; n <= 4; ++n) {
    auto& p = windows()->fake.add_port(path(n));
    p.rts = p.dtr = false;
  }
}
void remove_device(int com_number) {
  windows()->fake.add_port(path(com_number), win32::kErrorFileNotFound);
}
void hold_elsewhere(int com_number) {
  windows()->fake.add_port(path(com_number), win32::kErrorSharingViolation);
}
void set_cts(int com_number, bool on) {
  windows()->fake.set_cts(path(com_number), on);
}
bool pulse_cts(int com_number) {
  // Each call passes the opposite of the level read just then: off goes on, then off again, ending
  // where it began.
  windows()->fake.set_cts(path(com_number), !port(com_number).cts);
  windows()->fake.set_cts(path(com_number), !port(com_number).cts);
  return true;
}
bool rts(int com_number) {
  return port(com_number).rts;
}
bool dtr(int com_number) {
  return port(com_number).dtr;
}
void line_error(int com_number) {
  // Or-ed in, so error bits already set on the port stay.
  port(com_number).errors |= CE_FRAME;
}

}  // namespace contract::serial_world
