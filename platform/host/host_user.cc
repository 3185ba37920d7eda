// The host's windows and messages: classes, the window table, the queue, the message loop on the
// real clock, the window timer and the windows' show states.
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>

#include "platform/common/window_defaults.h"
#include "platform/host/host.h"
#include "platform/host/host_desktop.h"
#include "platform/host/host_hook.h"
#include "platform/host/host_layout.h"
#include "platform/host/host_screen.h"
#include "platform/host/host_shell.h"
#include "platform/host/host_state.h"
#include "platform/host/host_window.h"

namespace host {
namespace {

// Counts from state().started, so the stamps put into messages can be compared within one run
// only.
DWORD tick_count() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - state().started);
  return static_cast<DWORD>(ms.count());
}

// Class names match without regard to case. The pointer leads into state().classes; CreateWindow
// is done with it before WM_CREATE is delivered, as a window procedure may register more classes.
const WindowClass* find_class(const char* name) {
  if (!name)
    return nullptr;
  for (const auto& c : state().classes)
    if (strcasecmp(c.name.c_str(), name) == 0)
      return &c;
  return nullptr;
}

HWND fresh_handle() {
  // Handles are 16-bit and never 0, below the desktop's range; one still in use is skipped.
  do {
    // Steps by two: after 0x100 comes 0x102. A value below 0x100 or at the desktop's range starts
    // over at 0x100, so find_window can tell our windows from the desktop's by the handle alone.
    state().next_handle = static_cast<HWND>(state().next_handle + 2);
    if (state().next_handle < 0x100 || state().next_handle >= kFirstDesktopHandle)
      state().next_handle = 0x100;
  } while (state().windows.count(state().next_handle));
  return state().next_handle;
}

void client_size(const Window& w, int* width, int* height) {
  screen().client_size(w, width, height);
}

LPARAM size_param(const Window& w) {
  int cw = 0, ch = 0;
  client_size(w, &cw, &ch);
  // Width in the low word, height in the high one: 640 by 400 gives 0x01900280.
  return MAKELPARAM(static_cast<WORD>(cw), static_cast<WORD>(ch));
}

WPARAM size_kind(const Window& w) {
  // Tested before zoomed because user_minimized leaves zoomed set: a window with both flags counts
  // as minimized.
  if (w.iconic)
    return SIZE_MINIMIZED;
  if (w.zoomed)
    return SIZE_MAXIMIZED;
  return SIZE_RESTORED;
}

// Calls the window procedure at once, unlike the user_ functions, which post WM_SIZE. The
// procedure may destroy the window, so `w` is not touched after the call.
void send_size(HWND hwnd) {
  Window* w = find_window(hwnd);
  if (!w)
    return;
  WPARAM kind = size_kind(*w);
  LPARAM lp = size_param(*w);
  // A new size or state leaves the whole client area to be painted again.
  w->invalid = true;
  w->erase = true;
  deliver(hwnd, WM_SIZE, kind, lp);
}

// WM_PAINT is never queued here but made from the `invalid` flag, so many invalidations end in one
// paint. The flag stays set until the paint is handled; the window created first is served first.
Window* paint_due() {
  for (HWND h : state().creation_order) {
    Window* w = find_window(h);
    if (w && w->invalid && w->visible && !w->iconic)
      return w;
  }
  return nullptr;
}

Timer* timer_due(Clock::time_point now) {
  Timer* due = nullptr;
  // The timer longest overdue wins; between equal times the strict comparison keeps the one
  // earlier in the list.
  for (auto& t : state().timers)
    if (t.due <= now && (!due || t.due < due->due))
      due = &t;
  return due;
}

/// Without a timer the loop sleeps until something comes: a message of the screen, a watched
/// descriptor or a signal (host_signals.cc).
double seconds_to_next_timer(Clock::time_point now) {
  // One day at most. An overdue timer counts as 0 seconds, so the wait is never negative.
  double wait = 86400.0;
  for (const auto& t : state().timers) {
    double s = std::chrono::duration<double>(t.due - now).count();
    wait = std::min(wait, std::max(0.0, s));
  }
  return wait;
}

// One message if one is ready: posted ones first, then WM_QUIT, a paint, a timer tick.
bool take_ready(MSG* msg) {
  if (!state().queue.empty()) {
    *msg = state().queue.front();
    state().queue.pop_front();
    return true;
  }
  // Looked at only once the queue is empty, so messages posted before the quit are still handled.
  // The flag is cleared as the message is handed out: one request gives one WM_QUIT.
  if (state().quit_pending) {
    state().quit_pending = false;
    *msg = MSG{0, WM_QUIT, static_cast<WPARAM>(state().quit_status), 0, tick_count()};
    return true;
  }
  if (Window* w = paint_due()) {
    *msg = MSG{w->handle, WM_PAINT, 0, 0, tick_count()};
    return true;
  }
  auto now = Clock::now();
  // For example, a 1000 ms timer due at 5000 but taken at 7300 is next due at 8300; the missed
  // ticks are not made up. Timers come last, so a window that stays invalid would hold them back.
  if (Timer* t = timer_due(now)) {
    // A late tick is one tick: the next one comes a whole period after this one.
    t->due = now + std::chrono::milliseconds(t->period_ms);
    *msg = MSG{t->hwnd, WM_TIMER, static_cast<WPARAM>(t->id), 0, tick_count()};
    return true;
  }
  return false;
}

void drop_window_state(HWND hwnd) {
  // Timers that belong to no window (handle 0) are kept whatever handle is passed.
  state().timers.erase(std::remove_if(state().timers.begin(), state().timers.end(),
                                      [hwnd](const Timer& t) { return hwnd && t.hwnd == hwnd; }),
                       state().timers.end());
  state().queue.erase(std::remove_if(state().queue.begin(), state().queue.end(),
                                     [hwnd](const MSG& m) { return m.hwnd == hwnd; }),
                      state().queue.end());
}

}  // namespace

namespace {
// The window last found: most calls come for the main window, many for each line of the log.
HWND found_handle = 0;
// Valid only while found_handle is not 0. The pointer survives changes to the table because each
// Window is held by its own unique_ptr; remove_window must clear the handle before the Window is
// freed.
Window* found_window = nullptr;
}  // namespace

Window* find_window(HWND hwnd) {
  if (hwnd == found_handle && hwnd != 0)
    return found_window;
  auto it = state().windows.find(hwnd);
  // A miss is not remembered, so a handle given out later is found at once.
  if (it == state().windows.end())
    return nullptr;
  found_handle = hwnd;
  found_window = it->second.get();
  return found_window;
}

// Hands out a copy, so that DestroyWindow and others can walk it while windows come and go.
std::vector<HWND> window_handles() {
  return state().creation_order;
}

// Enters the handle in both creation_order and the table, which must always name the same windows.
// The reference stays good until remove_window, since moving the unique_ptr does not move the
// Window.
Window& add_window() {
  auto w = std::make_unique<Window>();
  w->handle = fresh_handle();
  Window& ref = *w;
  state().creation_order.push_back(w->handle);
  state().windows[w->handle] = std::move(w);
  return ref;
}

void remove_window(HWND hwnd) {
  drop_window_state(hwnd);
  state().creation_order.erase(
      std::remove(state().creation_order.begin(), state().creation_order.end(), hwnd),
      state().creation_order.end());
  // Without this, find_window would go on returning the Window freed just below.
  if (hwnd == found_handle)
    found_handle = 0;
  state().windows.erase(hwnd);
}

// Calls the procedure directly, past the queue. A dialog procedure takes precedence over the
// class's own, and an unknown handle gives 0.
LRESULT deliver(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = find_window(hwnd);
  if (!w)
    return 0;
  if (w->dialog_proc)
    return w->dialog_proc(hwnd, msg, wp, lp);
  if (w->proc)
    return w->proc(hwnd, msg, wp, lp);
  return DefWindowProc(hwnd, msg, wp, lp);
}

bool pump_one() {
  MSG msg;
  if (!GetMessage(&msg, 0, 0, 0)) {
    // GetMessage has used up the quit request. It is raised again with the same status so that the
    // loop outside this one ends as well.
    PostQuitMessage(static_cast<int>(msg.wParam));
    return false;
  }
  TranslateMessage(&msg);
  DispatchMessage(&msg);
  return true;
}

void outer_rect(const Window& w, RECT* rect) {
  screen().outer_rect(w, rect);
}

// ---- What the user does, as the screen reports it ---------------------------------------------

void user_resized(HWND hwnd) {
  Window* w = find_window(hwnd);
  if (!w || w->iconic)
    return;
  // The size is measured now but handled later from the queue, so the procedure may see several
  // WM_SIZE in a row.
  PostMessage(hwnd, WM_SIZE, size_kind(*w), size_param(*w));
  w->invalid = true;
  w->erase = true;
}

// Leaves zoomed as it was; size_kind and ShowWindow's callers must reckon with both flags being
// set.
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
  w->invalid = w->erase = true;
  PostMessage(hwnd, WM_SIZE, SIZE_MAXIMIZED, size_param(*w));
}

void user_restored(HWND hwnd) {
  Window* w = find_window(hwnd);
  // A window already in its normal state gets no WM_SIZE. Otherwise both flags go, so one that was
  // maximized before it was minimized comes back at normal size.
  if (!w || (!w->iconic && !w->zoomed))
    return;
  w->iconic = false;
  w->zoomed = false;
  w->invalid = w->erase = true;
  PostMessage(hwnd, WM_SIZE, SIZE_RESTORED, size_param(*w));
}

void user_closed(HWND hwnd) {
  PostMessage(hwnd, WM_CLOSE, 0, 0);
}

void close_all() {
  // Walks the list itself, not a copy: nothing in the loop calls a window procedure, so no window
  // can vanish on the way.
  for (HWND h : state().creation_order) {
    Window* w = find_window(h);
    if (!w || w->parent)
      continue;
    if (w->class_name == "#32770") {  // a box or dialog is answered as by its close box
      w->dialog_ended = true;
      // A box without a dialog procedure is answered with IDOK, a dialog with IDCANCEL.
      w->dialog_result = w->dialog_proc ? IDCANCEL : IDOK;
    } else {
      PostMessage(h, WM_CLOSE, 0, 0);
    }
  }
}

void user_command(HWND hwnd, UINT command) {
  PostMessage(hwnd, WM_COMMAND, command, 0);
}

void user_scrolled(HWND hwnd, int bar, int code, int pos) {
  // Any bar other than SB_HORZ counts as vertical. The position is cut to 16 bits: 70000 would
  // arrive as 4464.
  UINT msg = bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
  PostMessage(hwnd, msg, static_cast<WPARAM>(code), MAKELPARAM(static_cast<WORD>(pos), 0));
}

}  // namespace host

using host::find_window;
using host::Window;

// ---- Classes and windows ----------------------------------------------------------------------

ATOM RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc)
    return 0;
  // A name already registered, in whatever case, is refused with 0, so find_class has one match at
  // most.
  if (host::find_class(wc->lpszClassName))
    return 0;
  host::WindowClass c;
  c.wc = *wc;
  c.name = wc->lpszClassName;
  if (wc->lpszMenuName)
    c.menu_name = wc->lpszMenuName;
  // The caller's strings need not outlive this call: the copies in `name` and `menu_name` are used
  // from here on, and the raw pointers are cleared so that nobody follows them.
  c.wc.lpszClassName = nullptr;
  c.wc.lpszMenuName = nullptr;
  host::state().classes.push_back(c);
  // The first class gets 0xC001, so a success is never mistaken for the 0 of a failure.
  return static_cast<ATOM>(0xC000 + host::state().classes.size());
}

HWND CreateWindow(const char* class_name, const char* title, DWORD style, int x, int y, int w,
                  int h, HWND parent, HMENU menu, HINSTANCE instance, void*) {
  const host::WindowClass* c = host::find_class(class_name);
  if (!c)
    return 0;
  if (parent && !find_window(parent))
    return 0;
  Window& win = host::add_window();
  HWND hwnd = win.handle;
  win.class_name = c->name;
  win.title = title ? title : "";
  // The window starts hidden whatever the style asks; ShowWindow sets the bit at the end, once
  // WM_CREATE has been accepted.
  win.style = style & ~WS_VISIBLE;
  win.proc = c->wc.lpfnWndProc;
  win.parent = parent;
  win.icon = c->wc.hIcon;
  win.menu = menu;
  // The class's menu serves only when the caller gave none.
  if (!win.menu && !c->menu_name.empty())
    win.menu = LoadMenu(instance, c->menu_name.c_str());
  // x alone decides for both coordinates and the width alone for both measures: with x at
  // CW_USEDEFAULT, y is ignored.
  bool default_place = x == CW_USEDEFAULT;
  bool default_size = w == CW_USEDEFAULT;
  int left = default_place ? 40 : x, top = default_place ? 40 : y;
  int width = default_size ? host::kDefaultWidth : w;
  int height = default_size ? host::kDefaultHeight : h;
  // Right and bottom are edges, at least one unit away: x 10, y 20, width 300, height 0 give {10,
  // 20, 310, 21}.
  win.normal = {left, top, left + std::max(width, 1), top + std::max(height, 1)};
  if (!parent)
    host::screen().window_created(win);
  if (win.icon)
    host::screen().icon_changed(win);
  // The procedure gets no creation data: lParam is 0. It may destroy the window, which would leave
  // `win` dangling, so only the handle is used from here on.
  LRESULT created = host::deliver(hwnd, WM_CREATE, 0, 0);
  if (!find_window(hwnd))
    return 0;  // it was destroyed while it was being created
  if (created == -1) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (style & WS_VISIBLE)
    ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = find_window(hwnd);
  if (!w)
    return FALSE;
  // Children go first, each with its own WM_DESTROY. The list is a copy, and each handle is looked
  // up again because an earlier step may have removed it.
  for (HWND child : host::window_handles()) {
    Window* c = find_window(child);
    if (c && c->parent == hwnd)
      DestroyWindow(child);
  }
  // Sent while the window can still be found, so the procedure can use its handle. The screen is
  // told next, and only then is the record freed.
  host::deliver(hwnd, WM_DESTROY, 0, 0);
  host::screen().window_destroyed(hwnd);
  host::remove_window(hwnd);
  host::hook_window_gone(hwnd);
  return TRUE;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_SETTEXT)  // SetWindowText has stored the text already
    return TRUE;
  return window_defaults::reply(hwnd, msg);
}

// ---- Messages and the loop --------------------------------------------------------------------

// Another program's window takes one message from us: the request to close.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (hwnd && !find_window(hwnd)) {
    if (msg == WM_CLOSE)
      host::desktop().request_close(hwnd);
    // The answer is 0 whether or not the request was taken; PostMessage does report that.
    return 0;
  }
  return host::deliver(hwnd, msg, wp, lp);
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (hwnd && !find_window(hwnd))
    return msg == WM_CLOSE && host::desktop().request_close(hwnd) ? TRUE : FALSE;
  // Handle 0 is accepted and queued, but DispatchMessage hands such a message to no window; only a
  // timer procedure can receive it.
  host::state().queue.push_back(MSG{hwnd, msg, wp, lp, host::tick_count()});
  return TRUE;
}

// A flag, not a queued message: a second call before WM_QUIT is taken only replaces the status.
void PostQuitMessage(int status) {
  host::state().quit_pending = true;
  host::state().quit_status = status;
}

// The window and range filters are ignored: the caller gets whatever is ready next. Returns FALSE
// only for WM_QUIT.
BOOL GetMessage(MSG* msg, HWND, UINT, UINT) {
  MSG local;
  if (!msg)
    msg = &local;
  for (;;) {
    host::reap_children();
    if (host::take_end_request())
      host::close_all();
    if (host::take_ready(msg))
      return msg->message != WM_QUIT;
    // The test hook's commands run only when the program is idle.
    host::hook_poll();
    // Asked again because the hook's commands may have posted something; otherwise the loop would
    // go to sleep on a ready message.
    if (host::take_ready(msg))
      return msg->message != WM_QUIT;
    double wait = host::seconds_to_next_timer(host::Clock::now());
    // Wakes at least every 50 ms, so the hook is polled about twenty times a second even with no
    // timer near.
    if (host::hook_active())
      wait = std::min(wait, 0.05);
    host::screen().wait(wait);
  }
}

BOOL TranslateMessage(const MSG*) {
  return FALSE;
}

LONG DispatchMessage(const MSG* msg) {
  if (!msg)
    return 0;
  if (msg->message == WM_TIMER) {
    // The timer is looked up afresh, so one killed since its tick was taken is not called. A timer
    // without a procedure falls through, and its window gets WM_TIMER.
    for (const auto& t : host::state().timers) {
      if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc) {
        // The procedure may set or kill timers: nothing of the list is used after the call.
        TIMERPROC proc = t.proc;
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
      }
    }
  }
  if (!msg->hwnd)
    return 0;
  LRESULT result = host::deliver(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  // The handle is looked up again since the procedure may have destroyed the window.
  if (msg->message == WM_PAINT) {
    // A procedure that does not paint must not starve the timer with endless WM_PAINTs.
    if (Window* w = find_window(msg->hwnd))
      w->invalid = false;
  }
  return result;
}

// ---- The timer --------------------------------------------------------------------------------

void host::speed_up_timers(int factor) {
  // Applies to timers set from now on; those already running keep the period SetTimer worked out.
  host::state().timer_speed = factor < 1 ? 1 : factor;
}

UINT SetTimer(HWND hwnd, UINT id, UINT elapse_ms, TIMERPROC proc) {
  if (hwnd && !find_window(hwnd))
    return 0;
  // Without a window the caller's id is ignored and a new one is given out; KillTimer needs the
  // returned one.
  if (!hwnd)
    id = host::state().next_timer_id++;
  // Whole milliseconds, at least 1: 1000 ms at speed 60 becomes 16 ms. A period of 0 would be due
  // again at once, and the loop would never sleep.
  UINT period = std::max<UINT>(elapse_ms / static_cast<UINT>(host::state().timer_speed), 1);
  auto due = host::Clock::now() + std::chrono::milliseconds(period);
  for (auto& t : host::state().timers) {
    // Setting a timer that exists replaces its period and procedure and starts its countdown anew.
    if (t.hwnd == hwnd && t.id == id) {
      t.period_ms = period;
      t.proc = proc;
      t.due = due;
      return hwnd ? id : t.id;
    }
  }
  host::state().timers.push_back(host::Timer{hwnd, id, period, proc, due});
  // Since 0 means failure, a new window timer with id 0 is reported as 1. The timer itself keeps
  // id 0, which its ticks and KillTimer go by.
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT id) {
  auto& timers = host::state().timers;
  auto it = std::find_if(timers.begin(), timers.end(),
                         [&](const host::Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == timers.end())
    return FALSE;
  timers.erase(it);
  // A tick already waiting in the queue goes with its timer.
  auto& q = host::state().queue;
  q.erase(std::remove_if(q.begin(), q.end(),
                         [&](const MSG& m) {
                           return m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == id;
                         }),
          q.end());
  return TRUE;
}

// ---- Show states, texts and rectangles --------------------------------------------------------

BOOL ShowWindow(HWND hwnd, int cmd) {
  Window* w = find_window(hwnd);
  if (!w)
    return FALSE;
  BOOL was_visible = w->visible;
  bool first_show = !w->ever_shown && cmd != SW_HIDE;
  bool was_iconic = w->iconic, was_zoomed = w->zoomed;
  switch (cmd) {
    case SW_HIDE:
      // iconic and zoomed are kept, so a later SW_SHOW brings the window back in the state it was
      // hidden in.
      w->visible = false;
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      // A minimized window is not maximized as well, as Windows answers IsZoomed.
      w->visible = true;
      w->iconic = true;
      w->zoomed = false;
      break;
    case SW_SHOWMAXIMIZED:
      w->visible = true;
      w->iconic = false;
      w->zoomed = true;
      break;
    case SW_SHOW:
      w->visible = true;
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    default:
      w->visible = true;
      w->iconic = false;
      w->zoomed = false;
      break;
  }
  if (w->visible)
    w->ever_shown = true;
  if (w->visible)
    w->style |= WS_VISIBLE;
  else
    w->style &= ~WS_VISIBLE;
  // Told before WM_SIZE goes out, so that the client size send_size asks the screen for belongs to
  // the new state.
  host::screen().window_state_changed(*w);
  bool state_changed = was_iconic != w->iconic || was_zoomed != w->zoomed;
  // Hiding a window and showing it again unchanged sends no WM_SIZE. The procedure may destroy the
  // window here, so only the saved was_visible is used afterwards.
  if (w->visible && (first_show || state_changed))
    host::send_size(hwnd);
  return was_visible;
}

void SetWindowText(HWND hwnd, const char* text) {
  Window* w = find_window(hwnd);
  if (!w)
    return;
  // Stored and shown before the procedure is called. WM_SETTEXT carries no text (lParam is 0), so
  // a procedure that wants it must read the title back.
  w->title = text ? text : "";
  host::screen().title_changed(*w);
  host::deliver(hwnd, WM_SETTEXT, 0, 0);
}

int GetWindowText(HWND hwnd, char* buffer, int max_count) {
  Window* w = find_window(hwnd);
  return host::copy_out(w ? w->title : host::desktop().text(hwnd), buffer, max_count);
}

BOOL IsWindow(HWND hwnd) {
  return find_window(hwnd) || host::desktop().is_window(hwnd) ? TRUE : FALSE;
}

// Knows our own windows only: one of the desktop's gives FALSE here and in IsZoomed and IsIconic,
// though IsWindow accepts it.
BOOL IsWindowVisible(HWND hwnd) {
  Window* w = find_window(hwnd);
  return w && w->visible ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  Window* w = find_window(hwnd);
  return w && w->zoomed ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  Window* w = find_window(hwnd);
  return w && w->iconic ? TRUE : FALSE;
}

void GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect)
    return;
  *rect = RECT{};
  Window* w = find_window(hwnd);
  if (!w)
    return;
  int cw = 0, ch = 0;
  host::client_size(*w, &cw, &ch);
  *rect = RECT{0, 0, cw, ch};
}

void GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect)
    return;
  *rect = RECT{};
  Window* w = find_window(hwnd);
  if (w)
    host::outer_rect(*w, rect);
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  Window* w = find_window(hwnd);
  // The caller must set length to 22 beforehand; otherwise nothing is written.
  if (!w || !placement || placement->length != 22)
    return FALSE;
  placement->flags = 0;
  placement->showCmd =
      w->iconic ? SW_SHOWMINIMIZED : (w->zoomed ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  // Overrides the state above: a hidden maximized window reports SW_HIDE, and its being maximized
  // does not show in the placement.
  if (!w->visible)
    placement->showCmd = SW_HIDE;
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  placement->rcNormalPosition = w->normal;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  Window* w = find_window(hwnd);
  if (!w || !placement || placement->length != 22)
    return FALSE;
  const RECT& r = placement->rcNormalPosition;
  // An empty or inverted rectangle, such as all zeros, leaves the old one in place, while showCmd
  // is still carried out. The rectangle is stored first, so it is in place when ShowWindow informs
  // the screen.
  if (r.right > r.left && r.bottom > r.top)
    w->normal = r;
  ShowWindow(hwnd, static_cast<int>(placement->showCmd));
  return TRUE;
}

int GetSystemMetrics(int index) {
  return host::screen().metric(index);
}
