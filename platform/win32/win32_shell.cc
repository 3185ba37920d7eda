// Programs, tasks and leaving Windows: ShellExecute is Windows' own, TerminateApp ends another
// process (never this one), and ExitWindowsExec ends the session (win32_session.h).
//
// Windows has no way to leave it and run a DOS program. ExitWindowsExec keeps the meaning it
// has here: the PC is to be switched off. It asks Windows to end the session and switch the
// PC off (InitiateSystemShutdownEx, 10 seconds of warning, the applications asked and not
// forced), and then goes on dispatching the program's messages as a modal loop does. When
// Windows ends the session (WM_ENDSESSION with TRUE), DTR of the port that the program's
// arguments name ("COMn OFF") is raised, which is what the DOS power program would do, and the
// program ends with the session. The supply then switches itself off after its own delay
// while Windows is still ending: what programs write after the monitor has ended, and what
// Windows still has to flush, may be lost. When Windows refuses (the call fails, or an
// application keeps the session from ending: WM_ENDSESSION with FALSE), ExitWindowsExec returns
// FALSE and the monitor raises DTR itself, as it does when Windows 3.1 would not end.
#include <string>

#include "platform/common/comm_definition.h"
#include "platform/win.h"
#include "platform/win32/win32_serial.h"
#include "platform/win32/win32_session.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_user.h"

namespace native = win32::native;

namespace win32 {

namespace {

constexpr unsigned long kWarningSeconds = 10;

struct Exit {
  bool asked = false;
  bool answered = false;
  bool ends = false;
  int com_number = 0;
};
Exit exit_state;

}  // namespace

void session_ending(bool ends) {
  if (!exit_state.asked || exit_state.answered)
    return;
  exit_state.answered = true;
  exit_state.ends = ends;
  if (ends && exit_state.com_number != 0)
    serial_ports().drive(exit_state.com_number, Line::Dtr, true);
}

}  // namespace win32

HINSTANCE ShellExecute(HWND hwnd, const char* operation, const char* file, const char* params,
                       const char* directory, int show) {
  intptr_t result =
      native::shell_execute(win32::native_window(hwnd), operation, file, params, directory, show);
  // An error is one of the codes below 32; any success is 33, which names no window.
  return result > 32 ? HINSTANCE{33} : static_cast<HINSTANCE>(result);
}

void TerminateApp(HTASK task, WORD) {
  void* native = win32::task_table().native(task);
  auto process = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(native));
  if (process == 0 || process == native::own_process())
    return;
  native::terminate_process(process);
}

BOOL ExitWindowsExec(const char* program, const char* params) {
  auto& state = win32::exit_state;
  state = win32::Exit{};
  const char* rest = nullptr;
  state.com_number = comm_definition::com_number(params, &rest);
  std::string message = "Vantrel: power failure. Windows ends and the PC is switched off";
  if (program && *program)
    message += std::string(" (") + program + (params ? std::string(" ") + params : "") + ")";
  state.asked = true;
  if (!win32::system().shut_down(message, win32::kWarningSeconds)) {
    state.asked = false;
    return FALSE;
  }
  // While the session ends, the program goes on with it until Windows ends the process.
  MSG msg;
  while (!state.answered || state.ends) {
    if (!GetMessage(&msg, 0, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that called
      break;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  state.asked = false;
  return FALSE;
}
