// Placement: the windows' rectangles, show states and sizes, and the screen's measures.
#include <algorithm>

#include "platform/win.h"
#include "platform/windowing/core.h"

namespace windowing {

// ---- Placement ------------------------------------------------------------------------------

RECT Core::outer_rect(const Window& w) const {
  RECT shown;
  // A toolkit's own rectangle wins, since the user may have moved the window; the rest is worked
  // out only when the driver has none.
  if (drivers.screen->outer_rect(w, &shown))
    return shown;
  if (w.zoomed)
    return RECT{0, 0, metrics().screen_width, metrics().screen_height};
  // A minimized window is a 32 by 32 square: min_position (10, 440) gives (10, 440, 42, 472).
  if (w.iconic)
    return RECT{w.min_position.x, w.min_position.y, w.min_position.x + 32, w.min_position.y + 32};
  return w.normal;
}

RECT Core::client_rect(const Window& w) const {
  // Tested before the driver is asked, so a minimized window has an empty client area on every
  // backend.
  if (w.iconic)
    return RECT{};
  int shown_width = 0, shown_height = 0;
  if (drivers.screen->client_size(w, &shown_width, &shown_height))
    return RECT{0, 0, shown_width, shown_height};
  RECT outer = outer_rect(w);
  int width = outer.right - outer.left;
  int height = outer.bottom - outer.top;
  // WS_CAPTION is made of two style bits, so both must be set; a window with just a border keeps
  // its full size. With the default metrics, a captioned 640 by 400 window with a menu has a
  // client area of 632 by 354: 400 - 8 - 20 - 18.
  if (w.parent == 0 && (w.style & WS_CAPTION) == WS_CAPTION) {
    width -= 2 * metrics().frame;
    height -= 2 * metrics().frame + metrics().caption + (w.menu ? metrics().menu : 0);
  }
  // A window smaller than its frame and caption gets a size of 0, not a negative one.
  return RECT{0, 0, std::max(width, 0), std::max(height, 0)};
}

void Core::send_size(Window& w) {
  HWND hwnd = w.handle;
  // Set before WM_SIZE goes out, so a handler that shows the window again doesn't set off another
  // first-showing message.
  w.sized_once = true;
  WPARAM kind = w.iconic ? SIZE_MINIMIZED : (w.zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED);
  RECT client = client_rect(w);
  if (is_main(hwnd))
    resize_screen();
  invalidate(w, nullptr, true);
  emit(std::string("size ") + (kind == SIZE_MINIMIZED   ? "minimized"
                               : kind == SIZE_MAXIMIZED ? "maximized"
                                                        : "restored"),
       true);
  // Sent last: the handler may destroy the window, and w isn't touched afterwards. The width goes
  // in the low word and the height in the high word.
  send(hwnd, WM_SIZE, kind,
       MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
}

// Changes the window's state; a WM_SIZE follows a change of state and the first showing.
void Core::set_state(HWND hwnd, bool iconic, bool zoomed, bool make_visible) {
  Window* w = window(hwnd);
  if (!w)
    return;
  // Both comparisons need the old flags, so they come before the assignments.
  bool changed = w->iconic != iconic || w->zoomed != zoomed;
  bool appears = make_visible && !w->visible;
  w->iconic = iconic;
  w->zoomed = zoomed;
  if (make_visible)
    w->visible = true;
  // The driver hears of the new state before send_size asks it for the client size.
  drivers.screen->window_state_changed(*w);
  if (appears)
    invalidate(*w, nullptr, true);
  // A window first shown in its normal state has no change of state, yet gets SIZE_RESTORED
  // because sized_once is still false. Hiding and showing it again then sends nothing.
  if (changed || (w->visible && !w->sized_once))
    send_size(*w);
}

void Core::show(HWND hwnd, int cmd) {
  Window* w = window(hwnd);
  if (!w)
    return;
  bool main = is_main(hwnd);
  switch (cmd) {
    case SW_HIDE:
      if (main)
        emit("show hide");
      // The iconic and zoomed flags stay as they are, so a later SW_SHOW brings the window back in
      // the same state.
      w->visible = false;
      drivers.screen->window_state_changed(*w);
      return;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case 7:  // SW_SHOWMINNOACTIVE
      if (main)
        emit("show minimized");
      // The trace line is written before set_state, so it comes ahead of the "size" line that the
      // change may cause.
      set_state(hwnd, true, false, true);
      return;
    case SW_SHOWMAXIMIZED:
      if (main)
        emit("show maximized");
      set_state(hwnd, false, true, true);
      return;
    case SW_SHOW:
    case 8:  // SW_SHOWNA
      if (main)
        emit(w->iconic ? "show minimized" : w->zoomed ? "show maximized" : "show normal");
      set_state(hwnd, w->iconic, w->zoomed, true);
      return;
    default:  // SW_SHOWNORMAL, SW_RESTORE, SW_SHOWNOACTIVATE and anything else
      if (main)
        emit("show normal");
      set_state(hwnd, false, false, true);
      return;
  }
}

}  // namespace windowing

// ---- The USER functions ---------------------------------------------------------------------

using windowing::Core;
using windowing::Window;
using windowing::WindowKind;

BOOL ShowWindow(HWND hwnd, int cmd) {
  Core* pc = windowing::active();
  if (!pc)
    return FALSE;
  Window* w = pc->window(hwnd);
  if (!w)
    return FALSE;
  // Read before show, which sends messages that can change or remove the window. The result tells
  // the earlier visibility, not success.
  BOOL was_visible = w->visible ? TRUE : FALSE;
  pc->show(hwnd, cmd);
  return was_visible;
}

BOOL IsZoomed(HWND hwnd) {
  Core* pc = windowing::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  return w && w->zoomed ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  Core* pc = windowing::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  return w && w->iconic ? TRUE : FALSE;
}

// The rectangle is zeroed before the lookup, so an unknown window or an inactive core leaves it
// empty rather than unchanged.
void GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect)
    return;
  *rect = RECT{};
  Core* pc = windowing::active();
  if (Window* w = pc ? pc->window(hwnd) : nullptr)
    *rect = pc->client_rect(*w);
}

void GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect)
    return;
  *rect = RECT{};
  Core* pc = windowing::active();
  if (Window* w = pc ? pc->window(hwnd) : nullptr)
    *rect = pc->outer_rect(*w);
}

namespace {

// Three 16-bit fields, two 4-byte points and an 8-byte rectangle: 6 + 8 + 8 = 22.
constexpr UINT kPlacementLength = 22;  // the Windows 3.1 record

/// The window whose placement is read or set, or null when the call fails: no such window, no
/// record or one of another length, or a failure the backend was asked for (`call`; traced as
/// `failure`).
Window* placement_window(HWND hwnd, const WINDOWPLACEMENT* placement,
                         windowing::ProgramDriver::Call call, const char* failure) {
  Core* pc = windowing::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  if (!w || !placement || placement->length != kPlacementLength)
    return nullptr;
  // fails counts the call, so it is asked only once the arguments are good; calls with a bad
  // window or record don't use up a count.
  if (pc->drivers.program->fails(call)) {
    pc->emit(failure, true);
    return nullptr;
  }
  return w;
}

}  // namespace

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  Window* w = placement_window(hwnd, placement, windowing::ProgramDriver::Call::GetPlacement,
                               "placement get failed");
  if (!w)
    return FALSE;
  placement->flags = 0;
  // Hidden comes first: a window that is both hidden and minimized reports SW_HIDE.
  placement->showCmd = !w->visible ? SW_HIDE
                       : w->iconic ? SW_SHOWMINIMIZED
                       : w->zoomed ? SW_SHOWMAXIMIZED
                                   : SW_SHOWNORMAL;
  placement->ptMinPosition = w->min_position;
  placement->ptMaxPosition = POINT{-1, -1};
  // The restored rectangle, even while the window is minimized or maximized.
  placement->rcNormalPosition = w->normal;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  Window* w = placement_window(hwnd, placement, windowing::ProgramDriver::Call::SetPlacement,
                               "placement set failed");
  if (!w)
    return FALSE;
  Core* pc = windowing::active();
  // Without the flag the old minimized position stays. ptMaxPosition is not used at all.
  if (placement->flags & WPF_SETMINPOSITION)
    w->min_position = placement->ptMinPosition;
  RECT r = placement->rcNormalPosition;
  // An inverted rectangle collapses instead of going negative: left 100 and right 50 give width 0,
  // so right is stored as 100.
  int width = std::clamp(r.right - r.left, 0, windowing::kMaxWindowSize);
  int height = std::clamp(r.bottom - r.top, 0, windowing::kMaxWindowSize);
  RECT before = w->normal;
  // Stored before show, so a WM_SIZE sent from there is already worked out from the new rectangle.
  w->normal = RECT{r.left, r.top, r.left + width, r.top + height};
  bool resized = width != before.right - before.left || height != before.bottom - before.top;
  pc->show(hwnd, placement->showCmd);
  // Looked up again because handlers run by show may have destroyed the window.
  w = pc->window(hwnd);
  // Only a new width or height counts; a plain move sends no WM_SIZE. A hidden, minimized or
  // maximized window isn't showing its normal rectangle, so it gets none here either.
  if (w && resized && w->visible && !w->iconic && !w->zoomed)
    pc->send_size(*w);
  return TRUE;
}

int GetSystemMetrics(int index) {
  Core* pc = windowing::active();
  if (!pc)
    return 0;
  const windowing::Metrics& m = pc->metrics();
  switch (index) {
    case SM_CXSCREEN:
      return m.screen_width;
    case SM_CYSCREEN:
      return m.screen_height;
    case SM_CYCAPTION:
      return m.caption;
    case SM_CYMENU:
      return m.menu;
    case 2:  // SM_CXVSCROLL
    case 3:  // SM_CYHSCROLL
      return 16;
    case 32:  // SM_CXFRAME
    case 33:  // SM_CYFRAME
      return m.frame;
    // An index not listed here answers 0, the same as when no core is active.
    default:
      return 0;
  }
}
