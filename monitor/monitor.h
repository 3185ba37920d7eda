// The start and stop sequences of the monitor, and its program entry.
#pragma once

#include <cstdint>

#include "platform/win.h"

/// 0 on success; -1 with the error text set.
int16_t start_monitor();
/// Safe to call more than once. Returns 0.
int16_t stop_monitor();

/// The monitor's program entry.
int WinMain(HINSTANCE instance, HINSTANCE prev_instance, char* cmd_line, int cmd_show);
