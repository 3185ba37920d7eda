// Windows, messages and timers of win.h over Windows' own USER: the program's window
// procedures get the messages it knows, in their 16-bit form; every other message, and every
// message a procedure passes on, gets Windows' default handling with its native parameters.
#include "platform/win32/win32_user.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <utility>

#include "platform/common/window_defaults.h"
#include "platform/win.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_report.h"
#include "platform/win32/win32_session.h"

namespace win32 {

namespace {

constexpr unsigned kWmNcDestroy = 0x0082;
constexpr unsigned kWmUser = 0x0400;
constexpr unsigned kWmApp = 0x8000;

// Windows compares class names without regard to case, so the procedures are kept under lower-case
// names. The cast to unsigned char is needed because tolower is undefined for negative values.
std::string lower(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::map<std::string, WNDPROC>& class_procs() {
  static std::map<std::string, WNDPROC> procs;
  return procs;
}

// Filled by proc_of on a window's first message and emptied at WM_NCDESTROY, so that a number
// given out again does not reach the procedure of the window that had it before.
std::map<HWND, WNDPROC>& window_procs() {
  static std::map<HWND, WNDPROC> procs;
  return procs;
}

// The message being handled natively, so that DefWindowProc can hand it on whole.
struct Current {
  native::Handle hwnd = nullptr;
  HWND number = 0;
  unsigned message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};
Current current;
bool quiet_sizes = false;  // WM_SIZE kept from the program while ShowWindow passes a state

// A window's procedure is found through its class name once and then remembered by number. Null
// means that the class was not registered through RegisterClass; window_hook then leaves the
// message to Windows.
WNDPROC proc_of(native::Handle hwnd, HWND number) {
  auto found = window_procs().find(number);
  if (found != window_procs().end())
    return found->second;
  char name[256];
  int n = native::class_name(hwnd, name, sizeof name);
  if (n <= 0)
    return nullptr;
  auto cls = class_procs().find(lower(name));
  if (cls == class_procs().end())
    return nullptr;
  window_procs()[number] = cls->second;
  return cls->second;
}

struct Short {
  UINT message;
  WPARAM wp;
  LPARAM lp;
};

/// The 16-bit form of a native message that the program knows; false for the others.
bool shorten(unsigned msg, uintptr_t wp, intptr_t lp, Short* out) {
  // Native wParams carry two 16-bit values for commands and scrolling. The upper half has to move
  // into the LPARAM, because a 16-bit WPARAM has no room for it.
  auto low = static_cast<WPARAM>(wp & 0xFFFF);
  auto high = static_cast<WORD>((wp >> 16) & 0xFFFF);
  switch (msg) {
    case WM_CREATE:
      *out = {WM_CREATE, 0, 0};  // a 32-bit LPARAM cannot carry the pointer
      return true;
    case WM_DESTROY:
    case WM_PAINT:
    case WM_CLOSE:
      *out = {static_cast<UINT>(msg), 0, 0};
      return true;
    case WM_QUERYENDSESSION:
      *out = {WM_QUERYENDSESSION, 0, 0};
      return true;
    case WM_ENDSESSION:
      *out = {WM_ENDSESSION, static_cast<WPARAM>(wp != 0), 0};
      return true;
    // Width and height, or the mouse position, are packed into two 16-bit halves in both forms, so
    // the LPARAM goes over unchanged.
    case WM_SIZE:
    case WM_LBUTTONDOWN:
      *out = {static_cast<UINT>(msg), low, static_cast<LPARAM>(lp)};
      return true;
    case WM_TIMER:
      // A timer number above 0xFFFF cannot be one that SetTimer gave the program, and cutting it
      // could make it look like one.
      if (wp > 0xFFFF)
        return false;
      *out = {WM_TIMER, low, 0};
      return true;
    // For example, wp 0x00010065 from a control numbered 0x1003 becomes WPARAM 0x65 (the control's
    // id) and LPARAM 0x00011003: the window in the lower half, the notification code 1 in the
    // upper.
    case WM_COMMAND:
      *out = {WM_COMMAND, low, MAKELPARAM(number_of(reinterpret_cast<native::Handle>(lp)), high)};
      return true;
    // Here the halves are the other way round from WM_COMMAND: the position is the lower one and
    // the scroll bar's window the upper. So wp 0x00280005 gives WPARAM 5 and position 40; a
    // window's own scroll bar, with lp 0, gives window 0.
    case WM_HSCROLL:
    case WM_VSCROLL:
      *out = {static_cast<UINT>(msg), low,
              MAKELPARAM(high, number_of(reinterpret_cast<native::Handle>(lp)))};
      return true;
    default:
      if (msg >= kWmUser && msg < kWmApp) {
        *out = {static_cast<UINT>(msg), low, static_cast<LPARAM>(lp)};
        return true;
      }
      return false;
  }
}

// Every native message of a hooked window comes through here. `pass` stays true for what the
// program does not handle, and the result then means nothing; it turns false only when the
// program's procedure has run and `result` is its answer.
intptr_t window_hook(native::Handle hwnd, unsigned msg, uintptr_t wp, intptr_t lp, bool* pass) {
  *pass = true;
  HWND number = number_of(hwnd);
  // Told before the procedure is looked up, so that session_ending hears the answer from a window
  // without a procedure too, and before the program's own handling of it. Further windows that get
  // the same message do no harm, as only the first answer counts.
  if (msg == WM_ENDSESSION)
    session_ending(wp != 0);
  // The last message a window gets, so its number can be given up here and not at WM_DESTROY,
  // after which messages still come. The program does not see this one.
  if (msg == kWmNcDestroy) {
    window_procs().erase(number);
    window_table().forget(number);
    return 0;
  }
  WNDPROC proc = proc_of(hwnd, number);
  Short s;
  if (!proc || !shorten(msg, wp, lp, &s) || (msg == WM_SIZE && quiet_sizes))
    return 0;
  // A procedure can cause further messages before it returns, which enter this hook again. Without
  // putting the outer one back, a DefWindowProc call made after such a nested message would no
  // longer find its own message in `current`.
  Current outer = current;
  current = {hwnd, number, msg, wp, lp};
  LRESULT result = proc(number, s.message, s.wp, s.lp);
  current = outer;
  *pass = false;
  return result;
}

// The last message GetMessage took, in both forms, for DispatchMessage.
native::Msg last_native;
MSG last_short;

// Keyed by window number and timer id; timers without a window have window 0. A null procedure may
// be stored, and DispatchMessage then treats the timer as an ordinary message.
std::map<std::pair<HWND, UINT>, TIMERPROC>& timer_procs() {
  static std::map<std::pair<HWND, UINT>, TIMERPROC> procs;
  return procs;
}

}  // namespace

// The five tables have ranges that do not overlap (windows 0x1000 to 0x6FFF, menus 0x0100 to
// 0x0FFF, the others from 0x8000 up), so a window's number never equals that of a menu, DC, task
// or icon.
HandleTable& window_table() {
  static HandleTable table(0x1000, 0x6FFF);
  return table;
}
HandleTable& menu_table() {
  static HandleTable table(0x0100, 0x0FFF);
  return table;
}
HandleTable& dc_table() {
  static HandleTable table(0x8000, 0x8FFF);
  return table;
}
HandleTable& task_table() {
  static HandleTable table(0x9000, 0x9FFF);
  return table;
}
HandleTable& icon_table() {
  static HandleTable table(0xA000, 0xAFFF);
  return table;
}

// Windows of other programs get numbers here too, through FindWindow, GetWindow and EnumWindows,
// and their WM_NCDESTROY never reaches window_hook. The sweep is what takes those numbers back.
// The result can still be 0 when all numbers belong to living windows.
HWND number_of(native::Handle hwnd) {
  if (!hwnd)
    return 0;
  HWND number = window_table().number(hwnd);
  if (number == 0) {  // full: windows that are gone give their numbers back
    window_table().sweep([](void* native) { return native::is_window(native); });
    number = window_table().number(hwnd);
  }
  return number;
}

// Asks Windows each time, because a window of another program can vanish without notice. The
// functions below take null as "no such window" and fail quietly.
native::Handle native_window(HWND hwnd) {
  native::Handle native = window_table().native(hwnd);
  return native::is_window(native) ? native : nullptr;
}

void install_window_hook() {
  // The initializer of a static runs once, so the hook is set at the first RegisterClass and not
  // again.
  static bool installed = [] {
    native::set_window_hook(window_hook);
    return true;
  }();
  (void)installed;
}

}  // namespace win32

using win32::native_window;
using win32::number_of;
namespace native = win32::native;

ATOM RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc)
    return 0;
  win32::install_window_hook();
  std::string name = win32::lower(wc->lpszClassName);
  bool known = win32::class_procs().count(name) != 0;
  // A class already known is not registered natively again. When Windows refuses a new one,
  // nothing is stored, and CreateWindow will refuse the name as well.
  if (!known &&
      !native::register_class(wc->lpszClassName, wc->style, win32::icon_table().native(wc->hIcon),
                              win32::icon_table().native(wc->hCursor)))
    return 0;
  // emplace leaves an existing entry alone: registering a name a second time succeeds but keeps
  // the first procedure.
  win32::class_procs().emplace(name, wc->lpfnWndProc);
  return 1;
}

HWND CreateWindow(const char* class_name, const char* title, DWORD style, int x, int y, int w,
                  int h, HWND parent, HMENU menu, HINSTANCE, void*) {
  // Only classes that went through RegisterClass can be created, so Windows' own, such as
  // "button", give 0 unless the program has registered that name.
  if (!class_name || win32::class_procs().count(win32::lower(class_name)) == 0)
    return 0;
  // The program's default marker is not the native one and has to be translated. Doing so for x
  // and w is enough, because Windows ignores y and h when their partner asks for the default.
  auto place = [](int v) { return v == CW_USEDEFAULT ? native::kUseDefault : v; };
  // WS_VISIBLE is left to ShowWindow, so that WM_CREATE comes before anything is shown.
  native::Handle made =
      native::create_window(class_name, title ? title : "", style & ~WS_VISIBLE, place(x), y,
                            place(w), h, native_window(parent), win32::menu_table().native(menu));
  if (!made)
    return 0;
  HWND number = number_of(made);
  if (style & WS_VISIBLE)
    native::show_window(made, SW_SHOW);
  return number;
}

BOOL DestroyWindow(HWND hwnd) {
  native::Handle native = native_window(hwnd);
  return native && native::destroy_window(native);
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // A procedure that passes on the message it is handling gets Windows' default with the native
  // parameters from `current`, not with `wp` and `lp`; changing those before the call has no
  // effect. This is how WM_CREATE keeps its pointer and WM_COMMAND its whole handle.
  const auto& now = win32::current;
  if (now.number == hwnd && now.hwnd && (now.message & 0xFFFF) == msg)
    return static_cast<LRESULT>(
        native::default_proc(now.hwnd, now.message, now.wparam, now.lparam));
  native::Handle native = native_window(hwnd);
  // For a message other than the current one there are no native parameters to go back to. From
  // 0x0400 up the numbers given can be passed as they are; below that, where they may stand for
  // handles or pointers, the shared defaults answer.
  if (native && msg >= 0x0400)
    return static_cast<LRESULT>(native::default_proc(native, msg, wp, lp));
  return window_defaults::reply(hwnd, msg);
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  native::Handle native = native_window(hwnd);
  if (!native)
    return 0;
  return static_cast<LRESULT>(native::send_message(native, msg, wp, lp));
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  native::Handle native = nullptr;
  if (hwnd) {
    // A window that is gone has to fail here. Passed on as null, the message would be posted
    // without a window instead.
    native = native_window(hwnd);
    if (!native)
      return FALSE;
  }
  return native::post_message(native, msg, wp, lp);
}

void PostQuitMessage(int status) {
  native::post_quit(status);
}

// The window and range filters are not used: any message of the program is taken. Each one is kept
// in both forms, so that TranslateMessage and DispatchMessage can later hand Windows the native
// original.
BOOL GetMessage(MSG* msg, HWND, UINT, UINT) {
  MSG local;
  if (!msg)
    msg = &local;
  native::Msg got;
  int result = native::get_message(&got);
  win32::last_native = got;
  MSG out;
  out.hwnd = number_of(got.hwnd);
  out.message = static_cast<UINT>(got.message & 0xFFFF);
  out.wParam = static_cast<WPARAM>(got.wparam & 0xFFFF);
  out.lParam = static_cast<LPARAM>(got.lparam);
  out.time = got.time;
  win32::Short s;
  // Messages that shorten refuses keep parameters merely cut to size. WM_CREATE is left out
  // because its short form has nothing in it.
  if (win32::shorten(got.message, got.wparam, got.lparam, &s) && got.message != WM_CREATE) {
    out.wParam = s.wp;
    out.lParam = s.lp;
  }
  // Native WM_TIMER carries a callback address in lParam, which is cleared also for a timer number
  // that shorten refused.
  if (got.message == WM_TIMER)
    out.lParam = 0;
  *msg = out;
  win32::last_short = out;
  // Windows answers -1 for an error, which a loop testing for nonzero would take for a message and
  // go on forever. It becomes WM_QUIT and FALSE, which ends the loop.
  if (result < 0) {
    msg->message = WM_QUIT;
    return FALSE;
  }
  return result > 0;
}

BOOL TranslateMessage(const MSG* msg) {
  // Translation needs the native key data, which exists only for the message taken last; any other
  // message is left untranslated.
  if (msg && msg->hwnd == win32::last_short.hwnd && msg->message == win32::last_short.message &&
      msg->time == win32::last_short.time)
    native::translate(win32::last_native);
  return FALSE;
}

LONG DispatchMessage(const MSG* msg) {
  if (!msg)
    return 0;
  // A timer with a procedure of its own is served here, and its WM_TIMER never reaches the
  // window's procedure.
  if (msg->message == WM_TIMER) {
    auto found = win32::timer_procs().find({msg->hwnd, msg->wParam});
    if (found != win32::timer_procs().end() && found->second) {
      found->second(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
      return 0;
    }
  }
  const MSG& last = win32::last_short;
  // Only an unchanged copy of the last message stands for the native original and is dispatched
  // with its whole parameters. One that the program altered or made itself is sent in its short
  // form, and without a window it is dropped.
  if (msg->hwnd == last.hwnd && msg->message == last.message && msg->wParam == last.wParam &&
      msg->lParam == last.lParam && msg->time == last.time)
    return static_cast<LONG>(native::dispatch(win32::last_native));
  return msg->hwnd ? SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

namespace {
constexpr unsigned kRestoreToMaximized = 0x0002;  // WPF_RESTORETOMAXIMIZED
}

// A restore brings a minimized window back to its normal size, also when it was maximized
// before (Windows would maximize it again), as the program's restore expects.
BOOL ShowWindow(HWND hwnd, int cmd) {
  native::Handle native = native_window(hwnd);
  if (!native)
    return FALSE;
  native::Placement p;
  // The placement is read only for a minimized window, since the flag matters just when the coming
  // restore would maximize.
  if (cmd == SW_RESTORE && native::is_iconic(native) && native::get_placement(native, &p) &&
      (p.flags & kRestoreToMaximized)) {
    // Windows' restore maximizes it first; the program sees only the second, normal, size.
    win32::quiet_sizes = true;
    // Two restores in a row: the first goes from minimized to maximized with its WM_SIZE held back
    // by window_hook, the second from maximized to normal with the flag off again, so that the
    // program learns the final size. The first call's answer is returned, because the second would
    // only tell of the state in between.
    BOOL was_visible = native::show_window(native, SW_RESTORE);
    win32::quiet_sizes = false;
    native::show_window(native, SW_RESTORE);
    return was_visible;
  }
  return native::show_window(native, cmd);
}

void SetWindowText(HWND hwnd, const char* text) {
  if (native::Handle native = native_window(hwnd))
    native::set_text(native, text ? text : "");
}

int GetWindowText(HWND hwnd, char* buffer, int max_count) {
  if (!buffer || max_count <= 0)
    return 0;
  // Terminated before anything can fail, so the caller has an empty string even for a window that
  // is gone.
  buffer[0] = '\0';
  native::Handle native = native_window(hwnd);
  if (!native)
    return 0;
  int n = native::get_text(native, buffer, max_count);
  return std::max(n, 0);
}

// The number of a program that ShellExecute started is true while the program runs.
BOOL IsWindow(HWND hwnd) {
  return native_window(hwnd) != nullptr || win32::instance_running(hwnd);
}
BOOL IsWindowVisible(HWND hwnd) {
  native::Handle native = native_window(hwnd);
  return native && native::is_visible(native);
}
BOOL IsZoomed(HWND hwnd) {
  native::Handle native = native_window(hwnd);
  return native && native::is_zoomed(native);
}
BOOL IsIconic(HWND hwnd) {
  native::Handle native = native_window(hwnd);
  return native && native::is_iconic(native);
}

namespace {
void to_short(const native::Rect& r, RECT* rect) {
  rect->left = r.left;
  rect->top = r.top;
  rect->right = r.right;
  rect->bottom = r.bottom;
}
native::Rect to_native(const RECT& r) {
  return native::Rect{r.left, r.top, r.right, r.bottom};
}
}  // namespace

// The rectangle is set to zero first and stays so when the window is gone; with no return value,
// that is all the caller can see of a failure.
void GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect)
    return;
  *rect = RECT{};
  native::Rect r;
  if (native::Handle native = native_window(hwnd); native && native::client_rect(native, &r))
    to_short(r, rect);
}

void GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect)
    return;
  *rect = RECT{};
  native::Rect r;
  if (native::Handle native = native_window(hwnd); native && native::window_rect(native, &r))
    to_short(r, rect);
}

namespace {
// In 16-bit fields: length, flags and showCmd 2 bytes each, two points of 4 and a rectangle of 8,
// 6 + 8 + 8 = 22. The caller has to set `length` to this before either placement call, or it gets
// FALSE and nothing is read or changed.
constexpr UINT kPlacementLength = 22;  // the Windows 3.1 record
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  if (!placement || placement->length != kPlacementLength)
    return FALSE;
  native::Handle native = native_window(hwnd);
  native::Placement p;
  if (!native || !native::get_placement(native, &p))
    return FALSE;
  placement->flags = static_cast<UINT>(p.flags);
  placement->showCmd = static_cast<UINT>(p.show);
  placement->ptMinPosition = POINT{p.min_x, p.min_y};
  placement->ptMaxPosition = POINT{p.max_x, p.max_y};
  to_short(p.normal, &placement->rcNormalPosition);
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  if (!placement || placement->length != kPlacementLength)
    return FALSE;
  native::Handle native = native_window(hwnd);
  if (!native)
    return FALSE;
  native::Placement p;
  p.flags = placement->flags;
  p.show = placement->showCmd;
  p.min_x = placement->ptMinPosition.x;
  p.min_y = placement->ptMinPosition.y;
  p.max_x = placement->ptMaxPosition.x;
  p.max_y = placement->ptMaxPosition.y;
  p.normal = to_native(placement->rcNormalPosition);
  return native::set_placement(native, p);
}

int GetSystemMetrics(int index) {
  return native::system_metric(index);
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  text = text ? text : "";
  caption = caption ? caption : "";
  // A failed start is also told where nobody need be at the screen.
  if (std::string(caption) == "Fatal Error")
    win32::report(win32::system(), std::string(caption) + ": " + text, win32::EventKind::Error);
  return native::message_box(native_window(owner), text, caption, type);
}

// ---- Window enumeration and inspection ------------------------------------------------------

namespace {
/// Hidden windows with the title looked for that FindWindow passes over at most.
constexpr int kMostFindMatches = 64;
}  // namespace

namespace {
struct EnumCall {
  WNDENUMPROC proc;
  LPARAM lparam;
  unsigned long shell;
};
// Only the applications' windows (win32_desktop.h): not this program's, which the program
// knows, nor hidden, tool or cloaked ones, the shell's or those of Windows itself.
bool enum_one(native::Handle hwnd, void* context) {
  auto* call = static_cast<EnumCall*>(context);
  if (!win32::is_application_window(hwnd, call->shell))
    return true;
  HWND number = number_of(hwnd);
  return number == 0 || call->proc(number, call->lparam) != 0;
}
}  // namespace

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lparam) {
  if (!proc)
    return FALSE;
  EnumCall call{proc, lparam, native::shell_process()};
  return native::enum_windows(enum_one, &call);
}

// A procedure needs no thunk here, so it is its own instance and FreeProcInstance has nothing to
// free.
WNDENUMPROC MakeProcInstance(WNDENUMPROC proc, HINSTANCE) {
  return proc;
}
void FreeProcInstance(WNDENUMPROC) {}

HWND GetWindow(HWND hwnd, UINT cmd) {
  native::Handle native = native_window(hwnd);
  return native ? number_of(native::get_window(native, cmd)) : 0;
}

// The first match that the program may see: its own, or an application's (win32_desktop.h).
HWND FindWindow(const char* class_name, const char* title) {
  native::Handle found = nullptr;
  for (int looked = 0; looked < kMostFindMatches; ++looked) {
    found = native::find_window_after(class_name, title, found);
    if (!found || win32::is_seen(found))
      return number_of(found);
  }
  return 0;
}

HTASK GetWindowTask(HWND hwnd) {
  native::Handle native = native_window(hwnd);
  unsigned long process = native ? native::window_process(native) : 0;
  if (process == 0)
    return 0;
  // What the table holds is the process id itself in the shape of a pointer, not a handle.
  // TerminateApp casts it back to the id, so the pointer must never be followed.
  return win32::task_table().number(reinterpret_cast<void*>(static_cast<uintptr_t>(process)));
}

// ---- Timer ----------------------------------------------------------------------------------

UINT SetTimer(HWND hwnd, UINT id, UINT elapse_ms, TIMERPROC proc) {
  if (hwnd == 0) {
    uintptr_t made = native::set_thread_timer(elapse_ms);
    // Windows picks the number of a timer without a window, and `id` is ignored. One above 0xFFFF
    // would not fit the WPARAM of WM_TIMER, so that timer is stopped again and the call fails.
    if (made == 0 || made > 0xFFFF) {
      if (made)
        native::kill_timer(nullptr, made);
      return 0;
    }
    win32::timer_procs()[{0, static_cast<UINT>(made)}] = proc;
    return static_cast<UINT>(made);
  }
  native::Handle native = native_window(hwnd);
  if (!native || !native::set_timer(native, id, elapse_ms))
    return 0;
  // Setting the same window and id again replaces the procedure, as Windows replaces the timer.
  win32::timer_procs()[{hwnd, id}] = proc;
  return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT id) {
  // Removed first and whatever Windows answers, so a WM_TIMER still waiting in the queue no longer
  // calls a procedure the program has given up.
  win32::timer_procs().erase({hwnd, id});
  if (hwnd == 0)
    return native::kill_timer(nullptr, id);
  native::Handle native = native_window(hwnd);
  return native && native::kill_timer(native, id);
}
