// vantrel as the host's tests run it: the real monitor and host backend, with COM1 on a fake
// tty that has its modem lines, so that a start succeeds without any real device.
// Usage: monitor_on_fake_port [--headless]
#include <cstring>

#include "monitor/monitor.h"
#include "platform/host/host.h"
#include "platform/host/host_serial.h"
#include "platform/resources.h"
#include "resources/vantrel_resources.h"
#include "tests/host/host_serial_fake.h"

int main(int argc, char* argv[]) {
  host::StartOptions options;
  options.headless = argc > 1 && std::strcmp(argv[1], "--headless") == 0;
  static host_test::FakeSerialSystem fake;
  for (char n = '1'; n <= '4'; ++n)
    fake.environment[std::string("VANTREL_COM").append(1, n)] =
        std::string("/fake/ttyCOM").append(1, n);
  fake.devices["/fake/ttyCOM1"];
  host::use_serial_system(&fake);
  host::start(options);
  res::install(vantrel_resources());
  char command_line[] = "";
  return WinMain(1, 0, command_line, SW_SHOWNORMAL);
}
