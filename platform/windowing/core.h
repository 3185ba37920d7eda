// The windowing core: USER and GDI as every backend emulates them, over the backend's drivers.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resources.h"
#include "platform/win.h"
#include "platform/windowing/drivers.h"
#include "platform/windowing/menu_table.h"
#include "platform/windowing/text.h"

namespace windowing {

/// The largest width or height a window takes, in pixels.
constexpr int kMaxWindowSize = 4096;
/// Calls of the desktop's inspection functions that a program may make without waiting for a
/// message; more means it loops and would never come back.
constexpr int64_t kMostCallsWithoutWaiting = 1000000;

// ---- The tables ------------------------------------------------------------------------------

enum class WindowKind { Program, Dialog, Control, Other };

struct Window {
  bool alive = false;
  bool destroying = false;
  WindowKind kind = WindowKind::Program;
  HWND handle = 0;
  std::string class_name;
  std::string text;
  std::string id;  ///< the backend's own name for another program's window
  DWORD style = 0;
  WNDPROC proc = nullptr;
  DLGPROC dlgproc = nullptr;
  int control_id = 0;
  HTASK task = 0;
  bool stays = false;     ///< another program's window that does not close on WM_CLOSE
  bool survives = false;  ///< TerminateApp leaves its task and the task's windows
  bool no_task = false;   ///< GetWindowTask answers 0
  HMENU menu = 0;
  HICON icon = 0;  ///< the class's icon
  // Links: the tree of parents and children, siblings in order.
  HWND parent = 0, owner = 0, first_child = 0, last_child = 0, prev = 0, next = 0;
  // Placement.
  bool visible = false, iconic = false, zoomed = false, sized_once = false;
  RECT normal{0, 0, 640, 400};
  POINT min_position{0, 0};
  // Painting.
  bool invalid = false, erase = false;
  bool invalid_all = false;  ///< the whole client area, at its size when it is painted
  RECT invalid_rect;         ///< the invalid part otherwise
  int scroll_min[2] = {0, 0}, scroll_max[2] = {0, 100}, scroll_pos[2] = {0, 0};
};

struct WindowClass {
  std::string name;
  WNDPROC proc = nullptr;
  std::string menu_name;
  HICON icon = 0;
};

struct Timer {
  bool alive = false;
  HWND hwnd = 0;
  UINT id = 0;
  Millis period = 0;
  Millis due = 0;
  TIMERPROC proc = nullptr;
};

struct DeviceContext {
  bool in_use = false;
  HWND hwnd = 0;
  int org_x = 0, org_y = 0;
  COLORREF text_color = 0, bk_color = 0xFFFFFF;
  bool clipped = false;
  RECT clip;
};

/// A modal loop that runs: a message box or a dialog.
struct Modal {
  HWND dialog = 0;  ///< 0 for a message box
  bool done = false;
  int result = 0;
};

// ---- The core --------------------------------------------------------------------------------

/// One backend's windows, classes, menus, timers, device contexts, modal loops and queue.
///
/// The rules it keeps, whatever the backend:
/// - The loop gives posted messages first (oldest first), then WM_QUIT, then runs one event the
///   clock has due, then WM_PAINT for a visible window with an invalid part, then WM_TIMER;
///   only then does it wait.
/// - A timer has at most one tick pending: a late tick is one tick, the next comes a whole
///   period after it. Ticks never nest: while a tick runs (even in a modal loop it opens) no
///   other tick is delivered.
/// - A program being unwound by an exception gets no more messages: its loops end.
/// - The main window is the first top-level window a running Windows program makes; only its
///   client area is drawn on the screen driver.
/// - DestroyWindow takes the window's children and the windows it owns; WM_DESTROY reaches each,
///   and the windows go even when a WM_DESTROY handler leaves by an exception.
struct Core {
  Drivers drivers;

  // The handles this core gives, the backend's choice: windows from `first_window` in steps of
  // 1 << `window_step_bits` below `window_end`, menus as `menus` was made. A backend whose
  // desktop has handles of its own keeps these below them.
  HWND first_window = 0x2000;
  int window_step_bits = 2;  ///< a power of two, so that finding a window takes no division
  uint32_t window_end = 0x10000;
  MenuTable menus{0x6000, 0x4000};  ///< handles from 0x6000, at most 16384 menus
  /// Window timers run this many times faster than asked (a backend's tests may want it).
  int timer_divisor = 1;

  // The core's own state, kept by the functions below and win.h's USER and GDI functions; a
  // backend asks through the named functions at the end of the sections.
  std::deque<Window> windows;  ///< by handle; a deque keeps references across additions
  size_t reuse_from = 0;       ///< where the search for a closed window's slot goes on
  HWND found_handle = 0;       ///< the handle window() was asked for last, and its slot
  Window* found = nullptr;
  std::vector<WindowClass> classes;
  std::vector<Timer> timers;
  std::vector<DeviceContext> dcs;
  std::vector<Modal*> modals;
  std::vector<MSG> queue;  ///< posted messages, oldest first from queue_head
  size_t queue_head = 0;
  bool quit_posted = false;
  int quit_status = 0;
  int tick_depth = 0;
  HWND main_hwnd = 0;
  HWND top_first = 0, top_last = 0;
  HWND last_task_window = 0;  ///< the last window GetWindowTask was asked about, and its text
  std::string last_task_text;
  std::vector<HWND> dirty;                     ///< windows that may have an invalid part
  std::deque<std::vector<HWND>> enum_buffers;  ///< one snapshot for each nested enumeration
  int enum_depth = 0;
  int64_t calls_without_waiting = 0;  ///< desktop calls since the program last asked for a message

  // ---- The drivers, briefly ----
  Millis now() const { return drivers.events->now(); }
  bool tracing() const { return drivers.trace->tracing(); }
  bool tracing_detail() const { return drivers.trace->tracing_detail(); }
  void emit(const std::string& text, bool detail = false) {
    if (tracing())
      drivers.trace->emit(text, detail);
  }
  const Metrics& metrics() const { return drivers.screen->metrics(); }

  // ---- Windows (core_windows.cc) ----
  Window* window(HWND hwnd);
  HWND new_window(WindowKind kind, const std::string& class_name, const std::string& text,
                  DWORD style, HWND parent, HWND owner);
  /// The slot of a closed window, cleared for a new one, or windows.size() when none is free.
  size_t free_slot();
  void link(Window& w, HWND parent);
  void unlink(Window& w);
  void destroy(HWND hwnd, bool notify);
  void collect_tree(HWND hwnd, std::vector<HWND>* out);
  void finalize(HWND hwnd);
  LRESULT send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  bool is_main(HWND hwnd) const { return hwnd != 0 && hwnd == main_hwnd; }
  Window* main_window();
  /// The program of `task` has ended: its windows and everything it had in the core go.
  void end_program(HTASK task);
  /// Every window goes, the other programs' too.
  void end_all();
  /// The main window's handle while it is there, else 0.
  HWND main_handle() { return main_window() ? main_hwnd : 0; }
  /// A running Windows program has made its main window (it may be gone again).
  bool main_window_made() const { return main_hwnd != 0; }
  /// The top-level windows in their order on the screen, topmost first.
  std::vector<HWND> top_level_windows();
  /// The windows of `task` that are there, the top-level ones first, each group by handle.
  std::vector<HWND> windows_of(HTASK task);
  /// The text that names `task`: that of the window GetWindowTask was last asked about when it
  /// is the task's, else that of the task's first top-level window, else (a task without
  /// windows) the text GetWindowTask saw last.
  std::string task_text(HTASK task);

  // ---- Placement (core_placement.cc) ----
  RECT outer_rect(const Window& w) const;
  RECT client_rect(const Window& w) const;
  void show(HWND hwnd, int cmd);
  void send_size(Window& w);
  void set_state(HWND hwnd, bool iconic, bool zoomed, bool make_visible);

  // ---- The message loop (core_loop.cc) ----
  enum class Step { Message, Quit, Woke };
  /// Delivers the next message of the running Windows program, or runs the next due event,
  /// waiting for whatever comes first.
  Step next_step(MSG* msg);
  /// Runs a modal loop until `modal` is done; false when WM_QUIT ended it.
  bool modal_loop(Modal& modal);
  /// The box or dialog opened last of those up, or null.
  Modal* top_modal() { return modals.empty() ? nullptr : modals.back(); }
  /// Ends `modal` with `result`, as a box's button or EndDialog does.
  static void end_modal(Modal& modal, int result) {
    modal.result = result;
    modal.done = true;
  }
  /// Every box and dialog that is up ends as its close box ends it (a dialog IDCANCEL, a box
  /// IDOK).
  void close_modals();
  /// The program asked for a message: its count of desktop calls starts again (count_call).
  void program_waited() { calls_without_waiting = 0; }
  Timer* find_timer(HWND hwnd, UINT id);

  // ---- Menus (core_menus.cc) ----
  HMENU new_menu() { return menus.add(); }
  Menu* menu(HMENU handle) { return menus.find(handle); }
  HMENU load_menu(const res::MenuItem* items, int count) { return menus.load(items, count); }
  /// Another program's menu bar: one drop-down menu whose first item is `first_item`.
  HMENU desktop_menu(const std::string& first_item);
  /// The resource icon that LoadIcon gave `icon` for, or null.
  static const res::Icon* icon(HICON icon);

  // ---- Painting (core_gdi.cc) ----
  void invalidate(Window& w, const RECT* rect, bool erase);
  void validate(Window& w);
  HWND window_to_paint();
  void resize_screen();
  void draw_text(const DeviceContext& dc, int x, int y, const char* text, int count);

  // ---- Other programs' windows (core_desktop.cc) ----
  /// Counts one desktop call of `name`; throws std::runtime_error when the program has made too
  /// many without waiting, so that a program that loops ends with an error instead of hanging.
  void count_call(const char* name);
};

namespace detail {
inline Core* active_core = nullptr;
}  // namespace detail

/// The core that win.h's USER and GDI functions act on, or null. Every one of them asks: it is
/// inline so that asking costs a load.
inline Core* active() {
  return detail::active_core;
}
/// Makes `core` the one they act on (null: none). A backend makes its core active while it
/// runs; the core must stay where it is while it is active.
inline void activate(Core* core) {
  detail::active_core = core;
}

}  // namespace windowing
