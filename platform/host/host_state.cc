// The host's one state object: the core with the host's handles and drivers, made active.
#include "platform/host/host_state.h"

#include "platform/host/host.h"
#include "platform/host/host_desktop.h"
#include "platform/host/host_screen.h"

namespace host {
namespace {

// Made before main() runs, so that USER answers from the first call on.
[[maybe_unused]] const bool kActive = (state(), true);

}  // namespace

State::State() {
  session.screen = make_headless_screen();
  session.desktop = make_empty_desktop();
  core.drivers = windowing::Drivers{&events, session.screen.get(), &trace, session.desktop.get(),
                                    &program};
  // This program's windows and menus lie below the desktop's handles.
  core.first_window = 0x102;
  core.window_step_bits = 1;
  core.window_end = kFirstDesktopHandle;
  core.menus = windowing::MenuTable{0x301, kFirstDesktopHandle - 0x301};
  windowing::activate(&core);
}

State& state() {
  static State* s = new State;
  return *s;
}

windowing::Core& core() {
  return state().core;
}

Window* find_window(HWND hwnd) {
  // Other programs' windows are never in the host's table: they are the desktop's.
  return core().window(hwnd);
}

std::vector<HWND> top_level_handles() {
  return core().top_level_windows();
}

HWND main_window() {
  return core().main_handle();
}

}  // namespace host

namespace host {

void speed_up_timers(int factor) {
  core().timer_divisor = factor < 1 ? 1 : factor;
}

}  // namespace host
