// The Linux host's serial devices: COMn mapped to a tty device, its modem lines driven and read
// through the kernel's tty driver, under the shared serial ports (platform/serial/).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/host/host_serial_sys.h"
#include "platform/serial/serial_ports.h"

namespace host {

/// The device of COMn (1 to 4): the environment variable VANTREL_COMn when set and not empty,
/// otherwise /dev/ttyS(n-1).
std::string com_device(SerialSystem& sys, int com_number);

/// The ttys behind COM1 to COM4. A device is opened exclusively, without becoming the
/// controlling terminal and without waiting for carrier; closing it keeps the lines and
/// releases the exclusive mode first (the kernel keeps it past our close while any other
/// process has the tty open, which would refuse our own next open).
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

  /// The next open of COMn is the one that raises DTR for the supply's switch-off (the system
  /// refused to go down): when it fails, the reason is alerted, once. Nothing when the port is
  /// open already.
  void expect_last_dtr(int com_number);
  /// From now on a device is opened only when no link, no folder that others may write and
  /// nothing but a character device lies on its path (SerialSystem::open_without_links).
  void open_without_links() { without_links_ = true; }

 private:
  struct Tty {
    std::string mapped;  ///< the device given to map_device, when one was
    int fd = -1;
    bool busy_reported = false;  ///< EBUSY told, until an open works
    bool last_dtr = false;       ///< see expect_last_dtr
    bool counters = false;  ///< the driver keeps interrupt counters (TIOCGICOUNT)
    int cts_count = 0;
    /// The kernel's error counters at the last look.
    struct Errors {
      int frame = 0, parity = 0, overrun = 0, buf_overrun = 0;
    } errors;
  };
  Tty& tty(int com_number);
  void refused(int com_number, const std::string& device, const std::string& why, bool busy);

  SerialSystem& sys_;
  Tty ttys_[5];
  bool without_links_ = false;
};

/// The process's ports, on the real system unless a test has put another in place.
serial::Ports& serial_ports();
/// Makes COMn the given device from now on (TtyDevices::map_device).
void map_com_device(int com_number, const std::string& device);
/// The system refused to go down: the next open of COMn raises the last DTR
/// (TtyDevices::expect_last_dtr).
void expect_last_dtr(int com_number);
/// The process's devices are opened without links from now on (TtyDevices::open_without_links).
void open_devices_without_links();
/// Puts fresh ports over `sys` in place (null: back to the real system), with no device mapped
/// by map_com_device and links followed again; a layer stays. For the backend's tests.
void use_serial_system(SerialSystem* sys);

/// Stands between the ports and the ttys: given the ttys, gives the devices the ports use (a
/// followed UPS's status as a port's CTS).
using DeviceLayer =
    std::function<std::unique_ptr<serial::Devices>(std::unique_ptr<serial::Devices>)>;
/// Puts `layer` over the ttys from now on, also after use_serial_system; the ports are made
/// again, so this comes before any port is opened.
void layer_serial_devices(DeviceLayer layer);

}  // namespace host
