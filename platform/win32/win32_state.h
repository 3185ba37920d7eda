// Windows' state for the run beside Windows' own: what the backend's files keep between calls.
#pragma once

#include <map>
#include <vector>

#include "platform/win.h"
#include "platform/win32/win32_native.h"

namespace win32 {

/// The backend's other statics still have their accessors in their files: the handle tables
/// and the procedures of windows, classes and timers (win32_user.cc), the hooks for windows and
/// dialogs being made (win32_native.cc), the ports (win32_serial.cc), the system in use
/// (win32_system.cc), the end of the session (win32_shell.cc) and the DOS disk (win32_disk.cc).
struct State {
  // Dialogs (win32_dialogs.cc): the procedure of a dialog being made, until Windows gives its
  // window; then each dialog's procedure by its number.
  std::vector<DLGPROC> starting_dialogs;
  std::map<HWND, DLGPROC> dialog_procs;
  // Painting (win32_gdi.cc): the paint records of the paints under way.
  native::Paint paints[8];
  HWND painting[8] = {};
};

/// The backend's one state, made at its first use and never destroyed.
State& state();

}  // namespace win32
