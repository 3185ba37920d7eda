// What one run of the monitor program keeps: the shared state and each part's own state.
#pragma once

#include "core/line_state.h"
#include "core/monitor_state.h"
#include "core/view_state.h"

struct Program {
  MonitorState state;
  LogView view;
  LineDriverState line;
  char error_text[kTextSize] = {};  ///< why the start failed
  /// Calls of shutdown stage 2 that found the shutdown program still running; 0 at stage 1.
  int16_t shutdown_program_waits = 0;
};

/// The running program's instance.
Program& program();
inline MonitorState& state() {
  return program().state;
}
/// A fresh instance, every field at its program-start value (the program entry calls it).
void begin_program();
void end_program();
