// The simulated PC's serial ports: 8250/16450 UARTs, and the UPS and the message light on the
// lines of the ports, under the shared serial driver (platform/serial/) as its devices.
//
// Wiring: the light sees RTS and the supply's switch-off input sees DTR of whichever port drives
// them (the lines of the four ports OR-ed); the UPS's on-battery signal reaches CTS of every
// port. An absent port has no UART either: its registers read 0xFF and ignore writes. A busy
// port is held by another program through the driver; its UART still answers port I/O.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/serial/serial_ports.h"
#include "platform/sim/sim_pc.h"

namespace sim {

class SimSerial {
 public:
  SimSerial();
  ~SimSerial();

  void set_port(int com_number, PortAvailability availability);
  /// The UPS's on-battery line (wired to CTS of every port).
  void set_cts(bool on);
  /// Mains off: CTS on, and DTR rising then switches the supply (and the PC) off through
  /// sim::power_off(). Mains on: CTS off; a supply that had switched off comes back on and
  /// calls the power-return hook.
  void set_mains(bool on);
  bool rts() const;
  bool dtr() const;
  bool cts() const;
  /// False from the supply's switch-off until the mains comes back.
  bool powered() const;
  /// Called when the mains returns to a supply that had switched itself off (the PC boots).
  void set_power_return_hook(std::function<void()> hook);
  /// A line error (framing) on a port the driver has open: EV_ERR until GetCommError.
  void line_error(int com_number);
  /// The UART's modem control register of COMn, 0xFF when absent.
  uint8_t mcr(int com_number) const;
  /// Sets the MCR as if a program had written it, without tracing; for setting up a case.
  void preset_mcr(int com_number, uint8_t value);
  /// A reboot: the UARTs come up with their registers cleared, the driver with no port open.
  void reset();
  /// The ports the serial driver and port I/O use.
  serial::Ports& ports();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
