// The Linux host's serial ports: COMn mapped to a tty device, its modem lines driven and read
// through the kernel's tty driver, for the serial driver functions and for UART port I/O alike.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/host_serial_sys.h"

namespace host {

/// The device of COMn (1 to 4): the environment variable VANTREL_COMn when set and not empty,
/// otherwise /dev/ttyS(n-1).
std::string com_device(SerialSystem& sys, int com_number);

/// Result of opening a port.
enum class OpenResult { Ok, Busy, Unusable };

/// The four ports of one process. A port's device is opened once, exclusively, without becoming
/// the controlling terminal and without waiting for carrier; closing it keeps the lines.
class SerialPorts {
 public:
  explicit SerialPorts(SerialSystem& sys);
  ~SerialPorts();

  /// Opens COMn for the serial driver. Busy: held by another program (or already by the driver).
  OpenResult driver_open(int com_number);
  void driver_close(int com_number);
  bool driver_is_open(int com_number) const;

  /// Raises or drops RTS (TIOCM_RTS) or DTR (TIOCM_DTR); remembered and driven again when a
  /// lost device comes back.
  void drive(int com_number, int line, bool on);
  /// The modem status as the UART's MSR: bit 4 CTS, bit 0 CTS changed since the last read,
  /// bit 5 DSR, bit 6 RI, bit 7 DCD. A device that is gone reads 0.
  uint8_t modem_status(int com_number);

  /// Port I/O at the UART's registers, opening the device on first use: the MCR (base + 4) read
  /// and written whole, its DTR and RTS bits on the device's lines; the MSR (base + 6) as above.
  /// Other addresses, and a device that cannot serve, read 0xFF and ignore writes.
  uint8_t in(uint16_t address);
  void out(uint16_t address, uint8_t value);

  /// The device of COMn: the one given to map_device, else the environment's (com_device).
  std::string device_of(int com_number);
  /// Makes COMn the given device from now on, whatever the environment says.
  void map_device(int com_number, const std::string& device);
  /// True when COMn's device is open or opens now with its modem lines; when it does not, the
  /// reason has been reported.
  bool reachable(int com_number);

  struct Port;
  /// COMn's state (host_serial_port.h); an invalid number gives a spare entry.
  Port& port(int com_number);

 private:
  OpenResult open_device(Port& port);
  void close_device(Port& port);
  void refused(Port& port, const char* why);
  void lost(Port& port);
  bool usable(Port& port);

  SerialSystem& sys_;
  std::unique_ptr<Port[]> ports_;
};

/// The process's ports, on the real system unless a test has put another in place.
SerialPorts& serial_ports();
/// Puts ports over `sys` in place (null: back to the real system); for the backend's tests.
void use_serial_system(SerialSystem* sys);

}  // namespace host
