// The Linux host's start-up: what a program's main() calls before its entry runs.
#pragma once

namespace host {

// The exit statuses of vantrel on the host, beside the application's own status (0 after a
// close, a stop by signal or the end of a shutdown).
constexpr int kExitFailedStart = 1;  ///< the "Fatal Error" of a failed start: timer, port, log
constexpr int kExitUsage = 2;        ///< an unknown command-line option
constexpr int kExitDisplayLost = 3;  ///< the X display went away; the stop sequence ran first

/// When the monitor's log lines go to standard error as well (for a service's journal).
enum class LogEcho { Never, WhenNotATerminal, Forced };

struct StartOptions {
  bool headless = false;  ///< no window on screen even when a display is there
  LogEcho log_echo = LogEcho::Never;
  const char* log_name = nullptr;  ///< the file, in any folder, whose lines log_echo is about
  /// The program's name: the WM_CLASS of its windows (the toolkit makes ("name", "Name") of
  /// it) and the program that the end program is looked for beside.
  const char* program_name = "";
  /// The one program that may run at the end of a shutdown (ExitWindowsExec), as the settings
  /// name it (compared in any case, in any folder), and the file that stands for it here
  /// (beside this executable, or along PATH). None when null.
  const char* end_program = nullptr;
  const char* end_program_file = nullptr;
};

/// Chooses the screen (X11 when a display can be opened, headless otherwise or when asked)
/// and reads the test hook's folder. Returns true when the X11 screen is in use.
bool start(const StartOptions& options);

/// Before the monitor runs, once no other one answered for the same folder: the folder of the
/// profile files must be there, since without its settings the monitor would watch COM4 with
/// the UPS watch off while looking as if it ran. False, with the reason on standard error, when
/// it cannot be used; otherwise the copies that killed rewrites left in it are removed.
bool prepare_settings_folder();

/// The program's name as the entry gave it to start ("" until then).
const char* program_name();

/// When a monitor with the same folder of profile files already runs on a display (so this start
/// would only find its port held), asks it to show its window: true once it has.
bool show_running_monitor();

/// For the host's tests only: window timers run `factor` times faster than asked (1: as asked).
void speed_up_timers(int factor);

/// True once after SIGTERM, SIGINT or SIGHUP came (the message loop then closes the windows).
bool take_end_request();
/// Catches SIGTERM, SIGINT, SIGHUP and SIGCHLD; each wakes the message loop's wait at once.
/// Called by start.
void watch_signals();

/// Noted when the "Fatal Error" box of a failed start is shown: the program's end then
/// reports kExitFailedStart in place of the 0 that the monitor ends with.
void note_failed_start();
int exit_status_for(int status);

/// The X display has gone: the windows are closed as a user would close them (the monitor's
/// stop sequence runs) without the screen, and the program ends with kExitDisplayLost.
[[noreturn]] void display_lost();

}  // namespace host
