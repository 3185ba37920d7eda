// Windows' serial devices: COMn opened through the comm API, its modem lines driven with
// EscapeCommFunction and read with GetCommModemStatus, under the shared serial ports
// (platform/serial/), which also serve UART port I/O (a Windows program has none of its own).
//
// A change of CTS between two reads: the port keeps an overlapped WaitCommEvent on EV_CTS
// under way from its open on; a read finds it fired when CTS moved since the read before, even
// when it moved back again, and starts the next one. A different level from the read before
// counts as a change too, should the driver have no event to give.
#pragma once

#include <string>

#include "platform/serial/serial_ports.h"
#include "platform/win32/win32_system.h"

namespace win32 {

using serial::Line;

/// The device of COMn (1 to 4): the environment variable VANTREL_COMn when set and not empty
/// (such as \\.\COM7 for an adapter with a higher number), otherwise \\.\COMn.
std::string com_device(System& sys, int com_number);

/// The comm ports behind COM1 to COM4. A port is opened for this program alone; closing it
/// leaves the lines as they are (the driver keeps them until another program changes them).
class CommDevices : public serial::Devices {
 public:
  explicit CommDevices(System& sys) : sys_(sys) {}
  ~CommDevices() override;

  std::string device_of(int com_number) override;
  serial::OpenResult open(int com_number, const std::string& device, bool* cts,
                          std::string* why) override;
  void close(int com_number) override;
  bool set_line(int com_number, Line line, bool on) override;
  bool set_lines(int com_number, bool dtr, bool rts) override;
  void restore_lines(int com_number, bool dtr, bool rts) override;
  bool read_status(int com_number, uint8_t* lines, bool* moved) override;
  void clear_errors(int com_number) override;
  /// ClearCommError's error word (its CE_ bits are Windows 3.1's).
  int take_errors(int com_number) override;
  /// The settings at the open drop both lines (see open).
  bool open_drops_lines() const override { return true; }
  void report(const std::string& line) override;

 private:
  struct Comm {
    void* handle = nullptr;  ///< the native handle, whole
    bool waiting = false;    ///< a WaitCommEvent is under way
  };
  Comm& comm(int com_number);
  void watch_cts(Comm& comm);
  bool cts_event(Comm& comm);

  System& sys_;
  Comm comms_[5];
};

/// The process's ports over system(); use_system puts fresh ones in place.
serial::Ports& serial_ports();

}  // namespace win32
