// The simulated PC's serial ports: 8250/16450 UARTs, the Windows serial driver over them, and the
// UPS and the message light on the lines of the ports.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/sim/sim_pc.h"

namespace sim {

class SimSerial {
 public:
  SimSerial();
  ~SimSerial();

  void set_port(int com_number, PortAvailability availability);
  /// The UPS's on-battery line (wired to CTS of every port).
  void set_cts(bool on);
  void set_mains(bool on);
  bool rts() const;
  bool dtr() const;
  bool cts() const;
  /// A reboot: the UARTs come up with their registers cleared, the driver with no port open.
  void reset();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
