// What the user does to this program's windows, as the screen reports it: each becomes the
// messages Windows would post, and the window's state changes first as the window manager's did.
#include "platform/host/host_screen.h"
#include "platform/host/host_state.h"
#include "platform/host/host_window.h"

namespace host {
namespace {

LPARAM size_param(const Window& w) {
  RECT client = core().client_rect(w);
  return MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom));
}

WPARAM size_kind(const Window& w) {
  if (w.iconic)
    return SIZE_MINIMIZED;
  if (w.zoomed)
    return SIZE_MAXIMIZED;
  return SIZE_RESTORED;
}

/// A new size or state leaves the whole client area to be painted again.
void repaint_whole(Window& w) {
  core().invalidate(w, nullptr, true);
}

}  // namespace

void user_resized(HWND hwnd) {
  Window* w = find_window(hwnd);
  if (!w || w->iconic)
    return;
  PostMessage(hwnd, WM_SIZE, size_kind(*w), size_param(*w));
  repaint_whole(*w);
}

void user_minimized(HWND hwnd) {
  Window* w = find_window(hwnd);
  if (!w || w->iconic)
    return;
  w->iconic = true;
  PostMessage(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
}

void user_maximized(HWND hwnd) {
  Window* w = find_window(hwnd);
  if (!w)
    return;
  w->iconic = false;
  w->zoomed = true;
  repaint_whole(*w);
  PostMessage(hwnd, WM_SIZE, SIZE_MAXIMIZED, size_param(*w));
}

void user_restored(HWND hwnd) {
  Window* w = find_window(hwnd);
  if (!w || (!w->iconic && !w->zoomed))
    return;
  w->iconic = false;
  w->zoomed = false;
  repaint_whole(*w);
  PostMessage(hwnd, WM_SIZE, SIZE_RESTORED, size_param(*w));
}

void user_closed(HWND hwnd) {
  PostMessage(hwnd, WM_CLOSE, 0, 0);
}

void user_command(HWND hwnd, UINT command) {
  PostMessage(hwnd, WM_COMMAND, command, 0);
}

void user_scrolled(HWND hwnd, int bar, int code, int pos) {
  UINT msg = bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
  PostMessage(hwnd, msg, static_cast<WPARAM>(code), MAKELPARAM(static_cast<WORD>(pos), 0));
}

void user_pressed(HWND dialog, int control_id) {
  HWND control = GetDlgItem(dialog, control_id);
  PostMessage(dialog, WM_COMMAND, static_cast<WPARAM>(control_id), MAKELPARAM(control, 0));
}

void user_answered(windowing::Modal* box) {
  windowing::Core::end_modal(*box, IDOK);
}

void close_all() {
  // A box or dialog that is up is answered as by its close box.
  core().close_modals();
  for (HWND h : top_level_handles()) {
    Window* w = find_window(h);
    if (w && w->kind == windowing::WindowKind::Program)
      PostMessage(h, WM_CLOSE, 0, 0);
  }
}

}  // namespace host
