// A way for the host's own tests to look into a running program and act as its user: set
// VANTREL_HOST_HOOK to a folder, write a command into <folder>/command, read <folder>/reply.
// Without the variable nothing of this runs.
#pragma once

#include <string>

#include "platform/win.h"

namespace host {

/// Reads VANTREL_HOST_HOOK once at start.
void hook_start();
bool hook_active();
/// Runs a waiting command, if any (called from the message loop).
void hook_poll();

/// The text drawn in the main window's client area, row by row from the top, as the GDI has
/// it ("" for any other window).
std::string client_text(HWND hwnd);

}  // namespace host
