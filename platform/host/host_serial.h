// The Linux host's serial devices: COMn mapped to a tty device, its modem lines driven and read
// through the kernel's tty driver, under the shared serial ports (platform/serial/).
#pragma once

#include <memory>
#include <string>

#include "platform/host/host_serial_sys.h"
#include "platform/serial/serial_ports.h"

namespace host {

/// The device of COMn (1 to 4): the environment variable VANTREL_COMn when set and not empty,
/// otherwise /dev/ttyS(n-1).
std::string com_device(SerialSystem& sys, int com_number);

/// The ttys behind COM1 to COM4. A device is opened exclusively, without becoming the
/// controlling terminal and without waiting for carrier; closing it keeps the lines.
class TtyDevices : public serial::Devices {
 public:
  explicit TtyDevices(SerialSystem& sys);
  ~TtyDevices() override;

  /// The one given to map_device, else the environment's (com_device).
  std::string device_of(int com_number) override;
  /// Makes COMn the given device from now on, whatever the environment says.
  void map_device(int com_number, const std::string& device);

  serial::OpenResult open(int com_number, const std::string& device, bool* cts,
                          std::string* why) override;
  void close(int com_number) override;
  bool set_line(int com_number, serial::Line line, bool on) override;
  bool set_lines(int com_number, bool dtr, bool rts) override;
  void restore_lines(int com_number, bool dtr, bool rts) override;
  bool read_status(int com_number, uint8_t* lines, bool* moved) override;
  /// From the kernel's error counters, where the driver keeps them.
  int take_errors(int com_number) override;
  void report(const std::string& line) override;

 private:
  struct Tty {
    std::string mapped;  ///< the device given to map_device, when one was
    int fd = -1;
    bool counters = false;  ///< the driver keeps interrupt counters (TIOCGICOUNT)
    int cts_count = 0;
    /// The kernel's error counters at the last look.
    struct Errors {
      int frame = 0, parity = 0, overrun = 0, buf_overrun = 0;
    } errors;
  };
  Tty& tty(int com_number);

  SerialSystem& sys_;
  Tty ttys_[5];
};

/// The process's ports, on the real system unless a test has put another in place.
serial::Ports& serial_ports();
/// Makes COMn the given device from now on (TtyDevices::map_device).
void map_com_device(int com_number, const std::string& device);
/// Puts ports over `sys` in place (null: back to the real system); for the backend's tests.
void use_serial_system(SerialSystem* sys);

}  // namespace host
