// vantrel as the host's tests run it: the real monitor and host backend, with COM1 on a fake
// tty that has its modem lines, so that a start succeeds without any real device.
// Usage: monitor_on_fake_port [--headless]
//   VANTREL_FAKE_CTS    a path: the UPS reports "on battery" (CTS) while that file exists
//   VANTREL_FAKE_SPEED  the timers run this many times faster (default 1)
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "monitor/monitor.h"
#include "platform/host/host.h"
#include "platform/host/host_serial.h"
#include "platform/resources.h"
#include "resources/vantrel_resources.h"
#include "tests/host/host_serial_fake.h"
#include "upsd/host/upsd_start.h"

namespace {

constexpr const char* kCom1 = "/fake/ttyCOM1";

/// The fake port, with CTS following a file that the test makes and removes.
class FakePortWithUps : public host_test::FakeSerialSystem {
 public:
  int ioctl(int fd, unsigned long request, void* arg) override {
    const char* cts_file = std::getenv("VANTREL_FAKE_CTS");
    if (cts_file && *cts_file)
      set_cts(kCom1, ::access(cts_file, F_OK) == 0);
    return FakeSerialSystem::ioctl(fd, request, arg);
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  host::StartOptions options;
  options.headless = argc > 1 && std::strcmp(argv[1], "--headless") == 0;
  static FakePortWithUps fake;
  for (char n = '1'; n <= '4'; ++n)
    fake.environment[std::string("VANTREL_COM").append(1, n)] =
        std::string("/fake/ttyCOM").append(1, n);
  fake.devices[kCom1];
  host::use_serial_system(&fake);
  if (const char* speed = std::getenv("VANTREL_FAKE_SPEED"))
    host::speed_up_timers(std::atoi(speed));
  host::start(options);
  res::install(vantrel_resources());
  upsd::start_from_settings();
  char command_line[] = "";
  return WinMain(1, 0, command_line, SW_SHOWNORMAL);
}
