// vantrel as the host's tests run it: the real monitor and host backend, with COM1 on a fake
// tty that has its modem lines, so that a start succeeds without any real device, and the
// machine's power on a recording stand-in, so that a shutdown can never power anything off.
// Usage: monitor_on_fake_port [--headless]
//   VANTREL_FAKE_CTS     a path: the UPS reports "on battery" (CTS) while that file exists
//   VANTREL_FAKE_SPEED   the timers run this many times faster (default 1)
//   VANTREL_TEST_EVENTS  a file: each change of COM1's lines and each call on the machine is
//                        appended to it as a line ("TIOCMBIS DTR", "power-off", "sync")
//   VANTREL_TEST_POWER   "refuse": the system refuses the power-off request (default: taken)
//   VANTREL_FAKE_HOLDER  "open": another process has COM1's tty open all along (its exclusive
//                        mode then outlives the monitor's close); "locks": another program
//                        takes COM1 for itself once the monitor has closed it
//   VANTREL_TEST_ROOT    the root whose /run takes the shutdown record (default: a folder that
//                        does not exist, so that nothing is ever written into the machine's /run)
//   VANTREL_COM1         "none": COM1 is no device at all (a machine without a serial port)
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "log/log_file.h"
#include "monitor/monitor.h"
#include "platform/host/host.h"
#include "platform/host/host_journal.h"
#include "platform/host/host_power.h"
#include "platform/host/host_serial.h"
#include "platform/host/host_shutdown_record.h"
#include "platform/resources.h"
#include "power/shutdown.h"
#include "resources/vantrel_resources.h"
#include "tests/host/host_power_fake.h"
#include "tests/host/host_serial_fake.h"
#include "upsd/host/upsd_start.h"
#include "upsmon/host/follow_start.h"

namespace {

constexpr const char* kCom1 = "/dev/vantrel-fake/ttyCOM1";

std::string from_environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

/// The fake port, with CTS following a file that the test makes and removes, and its line
/// changes written out.
class FakePortWithUps : public host_test::FakeSerialSystem {
 public:
  int ioctl(int fd, unsigned long request, void* arg) override {
    if (!cts_file.empty())
      set_cts(kCom1, ::access(cts_file.c_str(), F_OK) == 0);
    if (!events_file.empty() && (request == TIOCMBIS || request == TIOCMBIC)) {
      int bits = *static_cast<int*>(arg);
      std::string line = request == TIOCMBIS ? "TIOCMBIS" : "TIOCMBIC";
      if (bits & TIOCM_DTR)
        line += " DTR";
      if (bits & TIOCM_RTS)
        line += " RTS";
      host_test::RecordingPower::append_line(events_file, line);
    }
    return FakeSerialSystem::ioctl(fd, request, arg);
  }
  int close(int fd) override {
    int result = FakeSerialSystem::close(fd);
    if (locks_after_close)
      devices[kCom1].held_elsewhere = true;
    return result;
  }
  // What the real system says, said as it says it: on standard error, the alert in the log too.
  void report(const std::string& line) override { host::say(line); }
  void alert(const std::string& line) override { host::alert(line); }
  bool locks_after_close = false;
  std::string cts_file;
  std::string events_file;
};

}  // namespace

int main(int argc, char* argv[]) {
  host::StartOptions options;
  options.headless = argc > 1 && std::strcmp(argv[1], "--headless") == 0;
  options.log_echo = host::LogEcho::WhenNotATerminal;  // as vantrel itself
  options.log_name = kLogFileName;
  options.program_name = "vantrel";
  options.end_program = kTorviName;
  options.end_program_file = "torvi";
  static FakePortWithUps fake;
  for (char n = '1'; n <= '4'; ++n)
    fake.environment[std::string("VANTREL_COM").append(1, n)] =
        std::string("/dev/vantrel-fake/ttyCOM").append(1, n);
  if (from_environment("VANTREL_COM1") == "none")
    fake.environment["VANTREL_COM1"] = "none";
  fake.devices[kCom1].open_elsewhere = from_environment("VANTREL_FAKE_HOLDER") == "open";
  fake.locks_after_close = from_environment("VANTREL_FAKE_HOLDER") == "locks";
  fake.cts_file = from_environment("VANTREL_FAKE_CTS");
  fake.events_file = from_environment("VANTREL_TEST_EVENTS");
  host::use_serial_system(&fake);
  if (const char* speed = std::getenv("VANTREL_FAKE_SPEED"))
    host::speed_up_timers(std::atoi(speed));

  static host_test::RecordingPower power;
  power.events_file = fake.events_file;
  power.accept = from_environment("VANTREL_TEST_POWER") != "refuse";
  host::use_machine_power(&power);
  std::string root = from_environment("VANTREL_TEST_ROOT");
  host::use_record_root(root.empty() ? "/nonexistent/vantrel-test-root" : root);

  if (std::optional<int> end = host::start(options))
    return *end;
  res::install(vantrel_resources());
  upsd::start_from_settings();
  upsmon::start_from_settings();
  char command_line[] = "";
  return host::exit_status_for(WinMain(1, 0, command_line, SW_SHOWNORMAL));
}
