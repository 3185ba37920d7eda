// The one window enumeration of the monitor, in any of its modes.
#pragma once

#include "platform/win.h"

/// Calls next_top_window for every top-level window with `mode` (0 detects the fax program's
/// state, 157 asks each window to close, 263 terminates each window's task).
void enumerate_top_windows(LPARAM mode);
