// Programs, tasks and leaving Windows: ShellExecute is Windows' own, TerminateApp ends another
// application's process (never this one, the shell or a process of Windows itself), and
// ExitWindowsExec ends the session (win32_session.h).
//
// A program that ShellExecute started is known by a number of the instance table while its
// process runs: IsWindow of the number is true until it ends, as it was of the instance that
// Windows 3.1 gave while the program ran.
//
// Windows has no way to leave it and run a DOS program. ExitWindowsExec keeps the meaning it
// has here: the PC is to be switched off. It asks Windows to end the session and switch the
// PC off (InitiateSystemShutdownEx, 10 seconds of warning, the applications asked and not
// forced), and then goes on dispatching the program's messages as a modal loop does. When
// Windows ends the session (WM_ENDSESSION with TRUE), DTR of the port that the program's
// arguments name ("COMn OFF") is raised, which is what the DOS power program would do, and
// held for as long as that program holds it before it gives up; the process ends with the
// session after that, and Windows' serial driver drops the lines when it closes the port.
// When Windows refuses (the call fails, an application keeps the session from ending:
// WM_ENDSESSION with FALSE, or nothing comes within kEndWaitMs, which happens when an
// application blocks the end or when Windows does not carry it out), the fixed volumes are
// flushed, the refusal is reported, and ExitWindowsExec returns FALSE: the monitor raises DTR
// itself, as it does when Windows 3.1 would not end.
#include <string>

#include "platform/common/comm_definition.h"
#include "platform/win.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_report.h"
#include "platform/win32/win32_serial.h"
#include "platform/win32/win32_session.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_user.h"

namespace native = win32::native;

namespace win32 {

namespace {

constexpr unsigned long kWarningSeconds = 10;
/// How long the end of the session is waited for after Windows took the request: the warning,
/// then the time Windows gives the applications to close (20 seconds in its older versions).
constexpr unsigned long kEndWaitMs = (kWarningSeconds + 20) * 1000;
/// How often the wait looks at the clock while no message comes.
constexpr unsigned kEndLookMs = 250;
/// How long the DOS power program holds DTR up before it gives up and drops the lines.
constexpr unsigned long kDtrHoldMs = 4000;

struct Exit {
  bool asked = false;
  bool answered = false;
  bool ends = false;
  int com_number = 0;
};
Exit exit_state;

void refused(System& sys, const std::string& why) {
  std::string not_flushed = sys.flush_fixed_volumes();
  std::string line = "Windows did not end the session (" + why +
                     "): the supply is switched off with Windows running";
  if (!not_flushed.empty())
    line += "; not flushed: " + not_flushed;
  report(sys, line, EventKind::Error);
}

/// Dispatches the program's messages until Windows answers or the wait's time is up; false
/// when it is up. Timer messages are not dispatched: as when Windows 3.1 left for the DOS
/// program, the program's own work stops here (its next tick would run the last stage again,
/// from inside this wait).
bool dispatch_until_answered(System& sys) {
  auto& state = exit_state;
  unsigned long start = sys.tick_ms();
  UINT look = SetTimer(0, 0, kEndLookMs, nullptr);
  MSG msg;
  bool in_time = true;
  while (!state.answered || state.ends) {
    if (!state.answered && sys.tick_ms() - start >= kEndWaitMs) {
      in_time = false;
      break;
    }
    if (!GetMessage(&msg, 0, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that called
      break;
    }
    if (msg.message == WM_TIMER)
      continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  if (look)
    KillTimer(0, look);
  return in_time;
}

}  // namespace

HandleTable& instance_table() {
  static HandleTable table(0xB000, 0xBFFF);
  return table;
}

bool instance_running(HINSTANCE instance) {
  native::Handle process = instance_table().native(instance);
  if (!process)
    return false;
  if (native::process_running(process))
    return true;
  instance_table().forget(instance);
  native::close_handle(process);
  return false;
}

void session_ending(bool ends) {
  if (!exit_state.asked || exit_state.answered)
    return;
  exit_state.answered = true;
  exit_state.ends = ends;
  if (!ends || exit_state.com_number == 0)
    return;
  serial_ports().drive(exit_state.com_number, Line::Dtr, true);
  system().sleep_ms(kDtrHoldMs);
}

}  // namespace win32

HINSTANCE ShellExecute(HWND hwnd, const char* operation, const char* file, const char* params,
                       const char* directory, int show) {
  native::Handle process = nullptr;
  intptr_t result = native::shell_execute(win32::native_window(hwnd), operation, file, params,
                                          directory, show, &process);
  if (result <= 32)
    return static_cast<HINSTANCE>(result);
  HINSTANCE instance = process ? win32::instance_table().number(process) : 0;
  if (instance != 0)
    return instance;
  // Started, but no process to follow (or no number left for it): 33, which names nothing.
  native::close_handle(process);
  return HINSTANCE{33};
}

void TerminateApp(HTASK task, WORD) {
  void* native = win32::task_table().native(task);
  auto process = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(native));
  if (!win32::may_end(win32::process_facts(process, native::shell_process())))
    return;
  native::terminate_process(process);
}

BOOL ExitWindowsExec(const char* program, const char* params) {
  auto& state = win32::exit_state;
  win32::System& sys = win32::system();
  state = win32::Exit{};
  const char* rest = nullptr;
  state.com_number = comm_definition::com_number(params, &rest);
  std::string message = "Vantrel: power failure. Windows ends and the PC is switched off";
  if (program && *program)
    message += std::string(" (") + program + (params ? std::string(" ") + params : "") + ")";
  state.asked = true;
  if (!sys.shut_down(message, win32::kWarningSeconds)) {
    state.asked = false;
    win32::refused(sys, "the request was refused, error " + std::to_string(sys.last_error()));
    return FALSE;
  }
  // While the session ends, the program goes on with it until Windows ends the process.
  bool in_time = win32::dispatch_until_answered(sys);
  state.asked = false;
  if (!in_time)
    win32::refused(sys,
                   "nothing came within " + std::to_string(win32::kEndWaitMs / 1000) + " seconds");
  else if (state.answered && !state.ends)
    win32::refused(sys, "an application kept it from ending");
  return FALSE;
}
