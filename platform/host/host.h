// The Linux host's start-up: what a program's main() calls before its entry runs.
#pragma once

namespace host {

struct StartOptions {
  bool headless = false;  ///< no window on screen even when a display is there
};

/// Chooses the screen (X11 when a display can be opened, headless otherwise or when asked)
/// and reads the test hook's folder. Returns true when the X11 screen is in use.
bool start(const StartOptions& options);

/// When a monitor with the same folder of VANTREL.INI already runs on a display (so this start
/// would only find its port held), asks it to show its window: true once it has.
bool show_running_monitor();

/// For the host's tests only: window timers run `factor` times faster than asked (1: as asked).
void speed_up_timers(int factor);

/// True once after SIGTERM, SIGINT or SIGHUP came (the message loop then closes the windows).
bool take_end_request();

}  // namespace host
