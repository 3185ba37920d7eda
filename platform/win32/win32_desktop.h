// What the monitor sees of Windows' desktop: the running applications as a Windows 3.1 user
// knew them. EnumWindows on Windows lists hidden windows too (input method windows, message
// windows, those of services and of the shell), which Windows 3.1 had none of, and ending the
// process behind one of them could end the shell or Windows itself. So the program is given
// only the visible top-level windows of other processes of its own session and user, never
// the shell's, and may end only such processes.
#pragma once

#include "platform/win32/win32_native.h"

namespace win32 {

/// What decides whether a process's windows are an application's.
struct ProcessFacts {
  unsigned long id = 0;
  bool own = false;    ///< this program's own process
  bool shell = false;  ///< the process of the shell's desktop window (Explorer)
  bool same_session_and_user = false;
};

/// An application that may be asked to close and may be ended: another process than this
/// one and the shell, in this session and under this user.
bool may_end(const ProcessFacts& process);
/// A window the program sees among the top-level windows: a visible one of such a process.
bool is_application_window(bool visible, const ProcessFacts& process);

/// Windows' own answers about a process; `shell` is the shell's process (native::shell_process).
ProcessFacts process_facts(unsigned long process_id, unsigned long shell);

/// Whether `hwnd` is one of the program's own windows or an application's window.
bool is_seen(native::Handle hwnd);

}  // namespace win32
