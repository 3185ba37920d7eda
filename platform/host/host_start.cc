// The host's start-up: the screen, the hook, and nothing that a part could notice.
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/common/dos_disk.h"
#include "platform/host/host.h"
#include "platform/host/host_desktop.h"
#include "platform/host/host_disk.h"
#include "platform/host/host_hook.h"
#include "platform/host/host_journal.h"
#include "platform/host/host_running.h"
#include "platform/host/host_screen.h"
#include "platform/host/host_shell.h"
#include "platform/host/host_state.h"
#include "platform/host/host_window.h"
#include "platform/host/host_x11.h"
#include "platform/win.h"

namespace host {
namespace {

bool echo_wanted(LogEcho echo) {
  return echo == LogEcho::Forced || (echo == LogEcho::WhenNotATerminal && !::isatty(STDERR_FILENO));
}

/// The defaults of VANTREL.INI that name Windows things. Without UPSProgramargs a PC passes
/// "poweroff.wbt", the script of its batchrun.exe; a Linux shutdown program would take that
/// word for an argument of its own, so here it gets none.
void use_linux_defaults() {
  active_disk().replace_profile_default("vantrel", "UPSProgramargs", "poweroff.wbt", "");
}

/// Without its settings the monitor would watch COM4 with the UPS watch off while looking as if
/// it ran: a folder of settings that cannot be had stops the start, and says why.
bool settings_folder_usable() {
  (void)active_disk();  // which makes the folder when it is missing
  const std::string& problem = settings_folder_problem();
  if (problem.empty())
    return true;
  say(problem + "; the monitor does not start without its settings");
  return false;
}

}  // namespace

void note_failed_start() {
  state().session.failed_start = true;
}

int exit_status_for(int status) {
  return status == 0 && state().session.failed_start ? kExitFailedStart : status;
}

void display_lost() {
  bool& stopping = state().session.display_lost;
  if (stopping)  // the display is asked for again on the way out: nothing more to save
    ::_exit(kExitDisplayLost);
  stopping = true;
  say("the X display has gone: the monitor stops as when its window is closed");
  abandon_screen();
  close_all();
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  std::fflush(nullptr);
  std::exit(kExitDisplayLost);
}

const char* program_name() {
  return state().session.program_name;
}

std::optional<int> start(const StartOptions& options) {
  const char* program = options.program_name ? options.program_name : "";
  state().session.program_name = program;
  if (options.end_program && options.end_program_file)
    set_end_program(options.end_program, options.end_program_file, program);
  // A shutdown program that ends before it is reaped must not stop us; a closed pipe on
  // standard error neither; a limit on the size of files is a full disk, not an end.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  watch_signals();
  hook_start();
  if (options.log_name != nullptr)
    use_log_name(options.log_name);
  use_linux_defaults();
  if (!settings_folder_usable())
    return kExitFailedStart;
  // Before the screen, which answers a second start's requests once the folder is ours.
  const char* display = std::getenv("DISPLAY");
  bool may_show = !options.headless && display != nullptr && *display != '\0';
  if (std::optional<int> end = claim_settings_folder(may_show))
    return end;
  // The folder is this monitor's alone now: no rewrite of another one can be under way.
  remove_stale_rewrite_copies(disk_host_path(active_disk().windows_dir()),
                              [](const std::string& line) { say(line); });
  if (options.log_name != nullptr && echo_wanted(options.log_echo))
    echo_log_lines(active_disk(), options.log_name);
  // Without a display the X11 drivers are not even looked for.
  if (may_show) {
    X11Drivers x11 = open_x11_drivers();
    if (x11.screen) {
      set_screen(std::move(x11.screen));
      set_desktop(std::move(x11.desktop));
      return std::nullopt;
    }
  }
  set_screen(make_headless_screen());
  return std::nullopt;
}

}  // namespace host
