// torvi as the host's tests run it: the real program and host backend, with COM1 to COM4 on
// fake ttys that have their modem lines, so that it runs its whole course without any real
// device.
#include "dospower/torvi.h"
#include "platform/host/host_serial.h"
#include "platform/host/host_torvi.h"
#include "tests/host/host_serial_fake.h"

int main(int argc, char* argv[]) {
  static host_test::FakeSerialSystem fake;
  for (char n = '1'; n <= '4'; ++n) {
    std::string device = std::string("/dev/vantrel-fake/ttyCOM").append(1, n);
    fake.environment[std::string("VANTREL_COM").append(1, n)] = device;
    fake.devices[device];
  }
  host::use_serial_system(&fake);
  return host::torvi_command(argc, argv, torvi_main);
}
