// The serial ports of every backend that has a serial driver (the simulated PC, the Linux host,
// Windows): COM1 to COM4, opened by the serial driver or by port I/O, their modem lines kept and
// driven, the MCR and MSR of a UART emulated over them.
//
// What a backend provides (a `serial::Devices`), for COMn by its number:
// - device_of: the name of COMn's device, for opening it and for the user's reports;
// - open: takes the device for this program alone, its lines left as they are or dropped,
//   and tells CTS; Busy when another program (or this one) holds it, Unusable with the reason
//   for the user otherwise;
// - set_line / set_lines: raises or drops RTS or DTR, or both as an MCR write asks; false when
//   the device failed (the port then counts as lost until it opens again);
// - read_status: the MSR's line bits (CTS 0x10, DSR 0x20, RI 0x40, DCD 0x80) and whether the
//   device itself saw CTS move since the read before; false when the device failed;
// - close; report (one line for the user); optionally restore_lines (the lines as last asked,
//   driven on a device that came back), clear_errors (GetCommError), held_elsewhere (a port
//   that only the driver refuses), write_mcr (the whole register) and take_errors (line errors).
// The backend also defines serial::ports(), the process's ports, over its own devices, and may
// give them an observer (serial_observer.h) that sees every driver call and port access.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/common/uart.h"
#include "platform/serial/serial_observer.h"
#include "platform/win.h"

namespace serial {

/// Result of opening a port.
enum class OpenResult { Ok, Busy, Unusable };
/// A modem control line the program drives.
enum class Line { Rts, Dtr };

/// A backend's serial devices, COMn by number (1 to 4).
class Devices {
 public:
  virtual ~Devices() = default;
  virtual std::string device_of(int com_number) = 0;
  /// Opens `device` for COMn; on Ok `*cts` is CTS now, on Unusable `*why` says why.
  virtual OpenResult open(int com_number, const std::string& device, bool* cts,
                          std::string* why) = 0;
  virtual void close(int com_number) = 0;
  virtual bool set_line(int com_number, Line line, bool on) = 0;
  /// Both outputs as an MCR write gives them.
  virtual bool set_lines(int com_number, bool dtr, bool rts) = 0;
  /// Both outputs again on a device that came back; a failure here shows at the next use.
  virtual void restore_lines(int com_number, bool dtr, bool rts) {
    set_lines(com_number, dtr, rts);
  }
  /// `*lines`: the MSR's bits 4 to 7; `*moved`: the device saw CTS change since the read
  /// before (false when it keeps no such record).
  virtual bool read_status(int com_number, uint8_t* lines, bool* moved) = 0;
  virtual void clear_errors(int) {}
  /// Another program holds COMn through the serial driver: OpenComm answers IE_OPEN, while port
  /// I/O still reaches the UART. A device locked at its open says Busy there instead.
  virtual bool held_elsewhere(int) { return false; }
  /// The MCR as port I/O writes it; a device with modem lines alone takes DTR and RTS.
  virtual bool write_mcr(int com_number, uint8_t value) {
    return set_lines(com_number, (value & uart::kMcrDtr) != 0, (value & uart::kMcrRts) != 0);
  }
  /// The line errors (CE_ bits: framing, overrun, parity) seen since the call before; 0 from a
  /// device that reports none.
  virtual int take_errors(int) { return 0; }
  /// The device drops both lines whenever it opens (Windows' comm ports do); the ports then
  /// drive them again as last asked when they open it again, so that a close and reopen keeps
  /// the lines, as on the other devices.
  virtual bool open_drops_lines() const { return false; }
  virtual void report(const std::string& line) = 0;
};

/// The four ports of one process. A port's device is opened once and kept while the driver or
/// port I/O uses it; a device that fails in use is reported once, looked for again at every
/// use, and has its lines driven as last asked when it is back.
class Ports {
 public:
  explicit Ports(std::unique_ptr<Devices> devices);
  ~Ports();
  Ports(const Ports&) = delete;
  Ports& operator=(const Ports&) = delete;

  /// Opens COMn for the serial driver. Busy: held by another program (or already by the driver).
  OpenResult driver_open(int com_number);
  void driver_close(int com_number);
  bool driver_is_open(int com_number) const;

  /// Raises or drops the line; remembered and driven again when a lost device comes back.
  void drive(int com_number, Line line, bool on);
  /// Raises the lines asked for, both in one write; a line not asked for is left as it is.
  void raise(int com_number, bool rts, bool dtr);
  /// The modem status as the UART's MSR: bit 4 CTS, bit 0 CTS changed since the last read,
  /// bit 5 DSR, bit 6 RI, bit 7 DCD. A device that cannot be read gives 0.
  uint8_t modem_status(int com_number);
  /// Clears the device's error state, when it is open.
  void clear_errors(int com_number);
  /// The line errors the device saw since the call before (0 when it cannot be reached).
  int take_errors(int com_number);

  /// Port I/O at the UART's registers, opening the device on first use: the MCR (base + 4) read
  /// and written whole, its DTR and RTS bits on the device's lines; the MSR (base + 6) as above.
  /// Other addresses, and a device that cannot serve, read 0xFF and ignore writes.
  uint8_t in(uint16_t address);
  void out(uint16_t address, uint8_t value);

  /// The device of COMn, as the backend names it.
  std::string device_of(int com_number);
  /// True when COMn's device is open or opens now; when it does not, the reason has been
  /// reported.
  bool reachable(int com_number);

  /// What the ports keep of one port.
  struct Port {
    /// The driver's memory for the port: the event word first, the MSR copy 35 bytes beyond.
    struct alignas(alignof(UINT)) EventBlock {
      uint8_t bytes[64] = {};
    };
    static constexpr int kStatusOffset = 35;

    int number = 0;
    std::string device;   ///< the device as last opened
    bool open = false;    ///< the device is open
    bool driver = false;  ///< opened through OpenComm
    bool gone = false;    ///< the device failed while in use (reported once)
    bool refusal_reported = false;
    bool rts = false;  ///< the lines as last asked for
    bool dtr = false;
    bool asked = false;  ///< a line has been asked for since the process began
    uint8_t mcr = 0;     ///< the MCR as last written by port I/O
    bool cts = false;    ///< CTS at the last read
    // The driver's side, while OpenComm has the port.
    bool rts_flow = false;  ///< RTS under flow control: the driver holds it, escapes pass it by
    bool dtr_flow = false;
    UINT event_mask = 0;
    UINT events = 0;
    int error = 0;  ///< the CE_ bits that GetCommError gives and clears
    EventBlock block;
  };
  /// COMn's state; an invalid number gives a spare entry.
  Port& port(int com_number);

  Devices& devices() { return *devices_; }
  /// Who watches the driver calls and the port I/O; null: nobody.
  void set_observer(Observer* observer) { observer_ = observer; }
  Observer& observer();

 private:
  OpenResult open_device(Port& port);
  void close_device(Port& port);
  void refused(Port& port, const std::string& why);
  void lost(Port& port);
  bool usable(Port& port);

  std::unique_ptr<Devices> devices_;
  std::unique_ptr<Port[]> ports_;
  Observer* observer_ = nullptr;
};

/// The process's ports; each backend defines it over its own devices.
Ports& ports();

}  // namespace serial
