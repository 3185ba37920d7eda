// Windows' serial ports: COMn opened through the comm API, its modem lines driven with
// EscapeCommFunction and read with GetCommModemStatus, for the serial driver functions and
// for UART port I/O alike (a Windows program has no port I/O of its own).
//
// A change of CTS between two reads: the port keeps an overlapped WaitCommEvent on EV_CTS
// under way from its open on; a read finds it fired when CTS moved since the read before, even
// when it moved back again, and starts the next one. A different level from the read before
// counts as a change too, should the driver have no event to give.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win32/win32_system.h"

namespace win32 {

/// The device of COMn (1 to 4): the environment variable VANTREL_COMn when set and not empty
/// (such as \\.\COM7 for an adapter with a higher number), otherwise \\.\COMn.
std::string com_device(System& sys, int com_number);

enum class OpenResult { Ok, Busy, Unusable };
enum class Line { Rts, Dtr };

/// The four ports of the process. A port is opened once, for this program alone; closing it
/// leaves the lines as they are (the driver keeps them until another program changes them).
class SerialPorts {
 public:
  explicit SerialPorts(System& sys);
  ~SerialPorts();

  /// Opens COMn for the serial driver. Busy: held by another program (or already by the driver).
  OpenResult driver_open(int com_number);
  void driver_close(int com_number);
  bool driver_is_open(int com_number) const;

  /// Raises or drops the line; remembered and driven again when a lost port comes back.
  void drive(int com_number, Line line, bool on);
  /// The modem status as the UART's MSR: bit 4 CTS, bit 0 CTS changed since the last read,
  /// bit 5 DSR, bit 6 RI, bit 7 DCD. A port that cannot be read gives 0.
  uint8_t modem_status(int com_number);

  /// Port I/O at the UART's registers, opening the port on first use: the MCR (base + 4) read
  /// and written whole, its DTR and RTS bits on the port's lines; the MSR (base + 6) as above.
  /// Other addresses, and a port that cannot serve, read 0xFF and ignore writes.
  uint8_t in(uint16_t address);
  void out(uint16_t address, uint8_t value);

  struct Port;
  /// COMn's state; an invalid number gives a spare entry.
  Port& port(int com_number);

 private:
  OpenResult open_device(Port& port);
  void close_device(Port& port);
  void watch_cts(Port& port);
  bool cts_event(Port& port);
  void refused(Port& port, unsigned long error);
  void lost(Port& port);
  bool usable(Port& port);
  void report(const std::string& line);

  System& sys_;
  std::unique_ptr<Port[]> ports_;
};

/// The driver's memory for a port: the event word first, the MSR copy 35 bytes beyond.
struct alignas(alignof(uint16_t)) EventBlock {
  uint8_t bytes[64] = {};
};

struct SerialPorts::Port {
  static constexpr int kStatusOffset = 35;

  int number = 0;
  std::string device;
  void* handle = nullptr;  ///< the native handle, whole
  bool driver = false;     ///< opened through OpenComm
  bool gone = false;       ///< the port failed while in use (reported once)
  bool refusal_reported = false;
  bool rts = false;  ///< the lines as last asked for
  bool dtr = false;
  uint8_t mcr = 0;       ///< the MCR as last written by port I/O
  bool cts = false;      ///< CTS at the last read
  bool waiting = false;  ///< a WaitCommEvent is under way
  uint16_t event_mask = 0;
  uint16_t events = 0;
  EventBlock block;
};

/// The process's ports over system(); use_system puts fresh ones in place.
SerialPorts& serial_ports();
/// Ends the process's ports (use_system calls it).
void reset_serial_ports();

}  // namespace win32
