// What the access to the serial port's signal lines keeps for itself.
#pragma once

#include <cstdint>

#include "core/monitor_state.h"
#include "platform/win.h"

/// What the line access keeps for itself.
struct LineDriverState {
  char device_name[kTextSize] = {};        ///< "COM%d"
  char device_definition[kTextSize] = {};  ///< "COM%d:9600,n,8,1"
  DCB dcb;
  bool port_open = false;  ///< the serial driver has the port open
  /// The port was opened again after close_line so that DTR stays raised; status reads use it,
  /// the light's RTS does not.
  bool held_open = false;
  /// The last status byte read in driver mode, change bits cleared: what a read yields when the
  /// driver cannot give the port any more.
  uint8_t last_status = 0;
  /// Direct mode: open_line found no UART at the port's address; status reads then yield 0.
  bool uart_missing = false;
};
