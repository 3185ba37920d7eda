// What the host keeps for one serial port: the device, its lines and the driver's event block.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/host_serial.h"
#include "platform/win.h"

namespace host {

struct SerialPorts::Port {
  /// The driver's memory for the port: the event word first, the MSR copy 35 bytes beyond.
  struct alignas(alignof(UINT)) EventBlock {
    uint8_t bytes[64] = {};
  };
  static constexpr int kStatusOffset = 35;

  int number = 0;
  std::string device;
  std::string mapped;  ///< the device given to map_device, when one was
  int fd = -1;
  bool ever_open = false;
  bool driver = false;  ///< opened through OpenComm
  bool gone = false;    ///< the device went away while in use (reported once)
  bool refusal_reported = false;
  int wanted = 0;         ///< TIOCM_RTS and TIOCM_DTR as last asked for
  uint8_t mcr = 0;        ///< the MCR as last written by port I/O
  bool counters = false;  ///< the driver keeps interrupt counters (TIOCGICOUNT)
  int cts_count = 0;
  bool cts = false;  ///< CTS at the last read
  UINT event_mask = 0;
  UINT events = 0;
  EventBlock block;
};

}  // namespace host
