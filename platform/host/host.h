// The Linux host's start-up: what a program's main() calls before its entry runs.
#pragma once

#include <optional>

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

/// Takes the settings folder for this run, reads the test hook's folder and chooses the screen
/// (X11 when a display can be opened, headless otherwise or when asked). Returns the status to
/// end with at once when another monitor runs with the same settings folder: 0 once its window
/// was shown (a start that may have a window asks it to), kExitFailedStart otherwise, the
/// reason said on standard error, and kExitFailedStart too when the settings folder cannot be
/// had (none named, one that cannot be made). Once the folder is taken, the copies that killed
/// rewrites of its profile files left are removed. Nothing when the program goes on.
std::optional<int> start(const StartOptions& options);

/// The program's name as the entry gave it to start ("" until then).
const char* program_name();

/// Holds the lock of the settings folder for the rest of the run. When another monitor holds
/// it, `may_show` asks that one to show its window; the status to end with at once, as start.
std::optional<int> claim_settings_folder(bool may_show);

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
