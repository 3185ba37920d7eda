// What the user does to the monitor's window on the simulated PC: the scenario's user actions.
#include <algorithm>
#include <string>

#include "platform/sim/sim_pc_impl.h"
#include "platform/win.h"

namespace sim {

// Plays the user's part on the main window, recording each action before carrying it out. Close,
// About and scrolling are posted, so the program meets them later in its message loop, while state
// and size changes act at once. Without a main window these actions are recorded but have no
// effect; user_ok instead works on the top modal and records nothing if there is none.
void SimPC::user_close() {
  Impl& pc = *impl_;
  pc.emit("user close", true);
  if (Window* w = pc.core.main_window())
    pc.core.post(w->handle, WM_CLOSE, 0, 0);
}

void SimPC::user_minimize() {
  Impl& pc = *impl_;
  pc.emit("user minimize", true);
  // A hidden window has no minimize box to press.
  Window* w = pc.core.main_window();
  if (w && w->visible)
    pc.core.set_state(w->handle, true, false, true);
}

void SimPC::user_restore() {
  Impl& pc = *impl_;
  pc.emit("user restore", true);
  if (Window* w = pc.core.main_window())
    pc.core.set_state(w->handle, false, false, true);
}

void SimPC::user_maximize() {
  Impl& pc = *impl_;
  pc.emit("user maximize", true);
  if (Window* w = pc.core.main_window())
    pc.core.set_state(w->handle, false, true, true);
}

void SimPC::user_about() {
  Impl& pc = *impl_;
  pc.emit("user about", true);
  if (Window* w = pc.core.main_window())
    pc.core.post(w->handle, WM_COMMAND, 101, 0);
}

bool SimPC::user_ok() {
  Impl& pc = *impl_;
  Modal* top = pc.core.top_modal();
  if (!top)
    return false;
  pc.emit("user ok", true);
  // A box without a dialog window has no procedure to ask, so it is ended directly.
  if (!top->dialog) {
    windowing::Core::end_modal(*top, IDOK);
    return true;
  }
  HWND button = GetDlgItem(top->dialog, IDOK);
  // The dialog's procedure decides whether to close; the result is true either way.
  pc.core.send(top->dialog, WM_COMMAND, IDOK, MAKELPARAM(button, 0));
  return true;
}

void SimPC::user_resize(int width, int height) {
  Impl& pc = *impl_;
  pc.emit("user resize " + std::to_string(width) + " " + std::to_string(height), true);
  Window* w = pc.core.main_window();
  if (!w)
    return;
  w->normal.right = w->normal.left + std::clamp(width, 1, kMaxWindowSize);
  w->normal.bottom = w->normal.top + std::clamp(height, 1, kMaxWindowSize);
  // A new size also ends the minimized or maximized state.
  w->iconic = w->zoomed = false;
  pc.core.send_size(*w);
}

void SimPC::user_scroll(int lines) {
  Impl& pc = *impl_;
  pc.emit("user scroll " + std::to_string(lines), true);
  Window* w = pc.core.main_window();
  if (!w)
    return;
  WPARAM code = lines < 0 ? SB_LINEUP : SB_LINEDOWN;
  // Scrolling by -3 posts three SB_LINEUP and one SB_ENDSCROLL; 0 posts nothing.
  long count = std::min(lines < 0 ? -static_cast<long>(lines) : static_cast<long>(lines), 65535L);
  for (long i = 0; i < count; ++i) pc.core.post(w->handle, WM_VSCROLL, code, 0);
  if (count > 0)
    pc.core.post(w->handle, WM_VSCROLL, SB_ENDSCROLL, 0);
}

}  // namespace sim
