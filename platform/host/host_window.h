// The host's windows are the windowing core's: what the rest of the host reads of them.
#pragma once

#include <vector>

#include "platform/win.h"
#include "platform/windowing/core.h"

namespace host {

using windowing::Menu;
using windowing::MenuItem;
using windowing::Window;

/// The core that holds this program's windows, menus, timers and queue.
windowing::Core& core();
/// Null when the handle names no window of this program.
Window* find_window(HWND hwnd);
/// The program's top-level windows, the oldest first.
std::vector<HWND> top_level_handles();
/// The main window, or 0.
HWND main_window();

/// Asks every top-level window to close, as its user would; a box or dialog that is up is
/// answered as by its close box.
void close_all();

}  // namespace host
