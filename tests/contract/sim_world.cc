// The contract tests' world on the simulated PC: each run is a fresh PC whose one program is
// the test's code, run until it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/sim/sim_context.h"
#include "platform/sim/sim_pc.h"
#include "platform/sim/sim_serial.h"
#include "tests/contract/serial_world.h"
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
  void OnTestEnd(const ::testing::TestInfo&) override {
    folder_.reset();
    serial_world::end();
  }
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

// ---- The serial ports: the UARTs of a simulated PC of their own -----------------------------

namespace contract::serial_world {
namespace {

/// A PC of its own: the programs of the contract's runs do not see these ports.
struct SerialPc {
  support::TempFolder folder;
  sim::SimPC pc{folder.path(), sim::Programs{}};
};

std::unique_ptr<SerialPc>& serial_pc() {
  static std::unique_ptr<SerialPc> pc;
  return pc;
}

}  // namespace

void end() {
  serial_pc().reset();
}
void fresh() {
  serial_pc().reset();
  serial_pc() = std::make_unique<SerialPc>();
}
void remove_device(int com_number) {
  serial_pc()->pc.set_port(com_number, sim::PortAvailability::Absent);
}
void hold_elsewhere(int com_number) {
  serial_pc()->pc.set_port(com_number, sim::PortAvailability::Busy);
}
void set_cts(int, bool on) {
  serial_pc()->pc.set_cts(on);
}
bool pulse_cts(int) {
  sim::SimPC& pc = serial_pc()->pc;
  pc.set_cts(!pc.cts());
  pc.set_cts(!pc.cts());
  return true;
}
// The register of COMn alone (the light and the supply see the lines of all ports).
bool mcr_bit(int com_number, uint8_t bit) {
  uint8_t mcr = sim::serial().mcr(com_number);
  return mcr != 0xFF && (mcr & bit) != 0;
}
bool rts(int com_number) {
  return mcr_bit(com_number, 0x02);
}
bool dtr(int com_number) {
  return mcr_bit(com_number, 0x01);
}
void line_error(int com_number) {
  sim::serial().line_error(com_number);
}

}  // namespace contract::serial_world
