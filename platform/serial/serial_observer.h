// What a backend may watch of the serial driver and of the port I/O: each call as it is made,
// with its answer. The simulated PC puts them in its trace; the real backends watch nothing.
#pragma once

#include <cstdint>

#include "platform/win.h"

namespace serial {

/// Every function has a default that does nothing. A call that moves a line is told before
/// the line moves, so that what the device does then follows it.
class Observer {
 public:
  virtual ~Observer() = default;
  virtual void open_comm(const char* /*device*/, int /*result*/) {}
  virtual void build_comm_dcb(const char* /*definition*/, int /*result*/) {}
  /// `dcb` is null when the block names no open port (the result is then IE_NOPEN).
  virtual void set_comm_state(int /*id*/, const DCB* /*dcb*/, int /*result*/) {}
  virtual void escape_comm_function(int /*id*/, int /*function*/, LONG /*result*/) {}
  /// `status`: the driver's copy of the MSR as the caller finds it; null when not open.
  virtual void set_comm_event_mask(int /*id*/, UINT /*mask*/, const uint8_t* /*status*/) {}
  virtual void get_comm_event_mask(int /*id*/, UINT /*events*/) {}
  virtual void get_comm_error(int /*id*/, int /*error*/) {}
  virtual void close_comm(int /*id*/, int /*result*/) {}
  /// Before the write reaches the port.
  virtual void port_out(uint16_t /*address*/, uint8_t /*value*/) {}
  /// After the read, with what it gave.
  virtual void port_in(uint16_t /*address*/, uint8_t /*value*/) {}
};

}  // namespace serial
