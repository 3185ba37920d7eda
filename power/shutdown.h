// The shutdown stages and what they do to the other programs' windows.
#pragma once

#include "platform/win.h"

/// Runs stage `shutdown_stage` (1 to 4).
void run_shutdown_stage();
/// Mode 157 of the window enumeration: asks one window to close.
void close_top_window(HWND window);
/// Mode 263 of the window enumeration: terminates one window's task.
void terminate_top_window(HWND window);
