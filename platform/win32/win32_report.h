// What the program tells its user outside its window: a line on the standard error when it
// has one (a program started from Explorer or the Startup folder has none) and, always, an
// event of the source "Vantrel" in Windows' event log (the Application log).
#pragma once

#include <string>

#include "platform/win32/win32_system.h"

namespace win32 {

/// `line` (without its line end) on the standard error and in the event log; an error unless
/// `warning`.
void report(System& sys, const std::string& line, bool warning = false);

}  // namespace win32
