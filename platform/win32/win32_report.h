// What the program tells its user outside its window: a line on the standard error when it
// has one (a program started from Explorer or the Startup folder has none) and, always, an
// event of the source "Vantrel" in Windows' event log (the Application log).
//
// The kinds: an error for what stops the monitor or the switching off as planned (a failed
// start with its "Fatal Error", an end of the session that Windows did not carry out), a
// warning for a loss that the monitor lives with (a file that cannot be written or read, a
// port that cannot be used or is gone), information for the recovery from one (a file that
// is written again, a port that is back).
#pragma once

#include <string>

#include "platform/win32/win32_system.h"

namespace win32 {

/// `line` (without its line end) on the standard error and in the event log as `kind`.
void report(System& sys, const std::string& line, EventKind kind);

/// The kind of a line that the disk or the serial ports report, by its form: "writing ...
/// works again" and "... is back: port reopened" are recoveries, every other line of theirs
/// a loss (a warning).
EventKind kind_of_loss_or_recovery(const std::string& line);

}  // namespace win32
