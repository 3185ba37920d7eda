// The host's one state object: the windowing core that holds this program's windows, the
// drivers through which the core reaches the real clock (the screen and the desktop in use are
// its screen and desktop drivers), and what the host keeps for the whole run beside them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/host_desktop.h"
#include "platform/host/host_events.h"
#include "platform/host/host_power.h"
#include "platform/host/host_screen.h"
#include "platform/host/host_shell.h"
#include "platform/host/host_window.h"
#include "platform/win.h"
#include "platform/windowing/core.h"
#include "platform/windowing/drivers.h"

class DosDisk;
class Fl_Window;

namespace host {

using Clock = std::chrono::steady_clock;

/// The real clock, and the wait for the screen's events, watched descriptors and signals.
class HostEvents : public windowing::EventDriver {
 public:
  windowing::Millis now() const override;
  /// Reaps ended child programs and answers an end request (a signal) by closing the windows.
  bool run_due_event() override;
  /// Runs the test hook's command first: it runs only when the program is idle.
  void wait(bool has_timer, windowing::Millis timer_due) override;

 private:
  Clock::time_point started_ = Clock::now();
};

/// This process is the one Windows program: it always runs and nothing is made to fail.
class HostProgram : public windowing::ProgramDriver {
 public:
  HTASK task() const override;
  bool windows_program_running() const override { return true; }
  bool fails(Call) override { return false; }
};

/// A host keeps no trace.
class NoTrace : public windowing::TraceDriver {
 public:
  bool tracing() const override { return false; }
  void emit(const std::string&, bool) override {}
};

/// What the host keeps for the program's whole run beside its windows.
struct Session {
  const char* program_name = "";           ///< as the program entry gave it to start
  bool failed_start = false;               ///< the "Fatal Error" box of a failed start was shown
  EndProgram end_program;                  ///< the one program ExitWindowsExec may run
  std::vector<pid_t> children;             ///< started by ShellExecute, not reaped yet
  Overlay overlay = nullptr;               ///< what execlp_overlay does instead, while set
  std::vector<FdWatch> watches;            ///< the descriptors the message loop waits for
  std::unique_ptr<Screen> screen;          ///< never null; the core's screen driver
  std::vector<Screen*> abandoned_screens;  ///< kept, never destroyed: their display is gone
  std::unique_ptr<Desktop> desktop;        ///< never null; the core's desktop driver
  MachinePower* machine_power = nullptr;   ///< put in place by use_machine_power; null: systemd
  std::unique_ptr<SystemdPower> systemd;   ///< the real machine's power, made at its first use
  std::string hook_folder;                 ///< the test hook's folder (host_hook.cc); empty: none
  DosDisk* disk = nullptr;                 ///< the DOS disk, made at its first use (host_disk.cc)
  std::string settings_folder_problem;     ///< why the settings folder cannot be had, or ""
  std::string log_name;                    ///< the log whose lines the journal echoes
  bool display_lost = false;               ///< the loss of the display is being answered
  std::string shutdown_record_root;        ///< where the shutdown record lies ("": the machine's)
  int hook_port = 0;                       ///< torvi's hook: the recorded port,
  MachinePower* hook_power = nullptr;      ///< the machine it would restart,
  std::string trial_root;                  ///< and the root of a trial run ("": the machine)
  /// The toolkit's windows by the core's handle, message boxes under keys above every handle
  /// (host_screen_x11.cc).
  std::map<uint32_t, Fl_Window*> toolkit_windows;
  uint32_t next_box_key = 0x10000;
};

/// The host's state lives here, but for what must stay where it is:
/// - the end request's flag and the wake pipe (host_signals.cc): the signal handler may touch
///   them where it may touch nothing else;
/// - the X error handlers that were there before ours and the displays whose errors we keep
///   quiet (host_desktop_x11.cc): Xlib calls its error handlers without a context;
/// - the journal's echo of the log (host_journal.cc): at the exit it says a last line that has
///   no line end yet, and this object is never destroyed;
/// - objects without state of their own: the journal's reporter, the real system-call layer;
/// - this object itself (state()).
/// The serial ports in use (host_serial.cc) and the registered waits of leaving (host_leaving.cc)
/// are of types their files keep to themselves, and stay there with them.
struct State {
  State();
  HostEvents events;
  NoTrace trace;
  HostProgram program;
  windowing::Core core;
  Session session;
};

/// The one state of this process's host, active from the program's start and never destroyed
/// (an exit handler may still call USER).
State& state();

}  // namespace host
