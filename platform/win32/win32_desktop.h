// What the monitor sees of Windows' desktop: the running applications as a Windows 3.1 user
// knew them. EnumWindows on Windows lists hidden windows too (input method windows, message
// windows, those of services and of the shell), which Windows 3.1 had none of, and ending the
// process behind one of them could end the shell or Windows itself. So the program is given
// only the top-level windows that Windows' own task switcher shows, of other processes of its
// own session and user, never the shell's, and may end only such processes. Owned windows
// stay in: the monitor looks at their owners itself (GetWindow with GW_OWNER gives any owner,
// also one that is not listed).
#pragma once

#include "platform/win32/win32_native.h"

namespace win32 {

// The extended styles that decide whether the task switcher shows a window.
constexpr unsigned long kWsExToolWindow = 0x00000080;  ///< WS_EX_TOOLWINDOW: a floating palette
constexpr unsigned long kWsExAppWindow = 0x00040000;   ///< WS_EX_APPWINDOW: shown all the same

/// What decides whether a process's windows are an application's.
struct ProcessFacts {
  unsigned long id = 0;
  bool own = false;    ///< this program's own process
  bool shell = false;  ///< the process of the shell's desktop window (Explorer)
  bool same_session_and_user = false;
};

/// What decides whether a top-level window is one that the task switcher shows.
struct WindowFacts {
  bool visible = false;
  unsigned long ex_style = 0;
  /// Visible but kept off the screen by the desktop window manager: the frames of suspended
  /// store apps, the input host's windows, the windows of another virtual desktop.
  bool cloaked = false;
};

/// An application that may be asked to close and may be ended: another process than this
/// one and the shell, in this session and under this user.
bool may_end(const ProcessFacts& process);
/// A window that the task switcher shows: visible, not cloaked, and not a tool window unless
/// it asks to be shown all the same.
bool is_shown_window(const WindowFacts& window);
/// A window the program sees among the top-level windows: a shown one of such a process.
bool is_application_window(const WindowFacts& window, const ProcessFacts& process);

/// Windows' own answers about a process; `shell` is the shell's process (native::shell_process).
ProcessFacts process_facts(unsigned long process_id, unsigned long shell);
/// Windows' own answers about a window; what is not needed once the window is known not to be
/// shown is not asked.
WindowFacts window_facts(native::Handle hwnd);

/// Whether `hwnd`, a top-level window, is an application's window; `shell` as above.
bool is_application_window(native::Handle hwnd, unsigned long shell);
/// Whether `hwnd` is one of the program's own windows or an application's window.
bool is_seen(native::Handle hwnd);

}  // namespace win32
