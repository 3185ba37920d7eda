// The simulated PC's inner state: clock, action queue, windows, timers, menus, devices, programs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/sim/sim_context.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_pc.h"
#include "platform/sim/sim_serial.h"

namespace sim {

constexpr Millis kDayMillis = 24LL * 60 * 60 * 1000;
/// The largest width or height a window takes, in pixels.
constexpr int kMaxWindowSize = 4096;
/// Calls of the desktop's inspection functions that a program may make without waiting for a
/// message; more means it loops and would never come back.
constexpr int64_t kMostCallsWithoutWaiting = 1000000;

// ---- Unwinding: the ways a running program is left ---------------------------------------------

/// The base of every exception the PC throws through a program to leave it. It is not a
/// std::exception, so a program's own handlers for those do not swallow it.
struct Unwind {};
/// dos::exit.
struct ProgramExit : Unwind {
  int status;
};
/// ExitWindowsExec agreed: Windows ends, then `path` runs with `args`.
struct LeaveWindows : Unwind {
  std::string path, args;
};
/// Windows ended its session after WM_ENDSESSION.
struct SessionEnded : Unwind {};
/// A DOS program replaced itself with another (execlp).
struct ExecProgram : Unwind {
  std::string path;
  bool windows;
};
/// TerminateApp ended the running program's own task.
struct TaskEnded : Unwind {};
/// The supply switched the PC off.
struct PowerLost : Unwind {};
/// The run's end was reached.
struct RunEnded : Unwind {};

// ---- Windows -----------------------------------------------------------------------------------

enum class WindowKind { Program, Dialog, Control, Other };

struct Window {
  bool alive = false;
  bool destroying = false;
  WindowKind kind = WindowKind::Program;
  HWND handle = 0;
  std::string class_name;
  std::string text;
  std::string id;  ///< the scenario's name, for other programs' windows
  DWORD style = 0;
  WNDPROC proc = nullptr;
  DLGPROC dlgproc = nullptr;
  int control_id = 0;
  HTASK task = 0;
  bool stays = false;
  bool survives = false;  ///< TerminateApp leaves its task and the task's windows
  bool no_task = false;   ///< GetWindowTask answers 0
  HMENU menu = 0;
  // Links: the tree of parents and children, siblings in order.
  HWND parent = 0, owner = 0, first_child = 0, last_child = 0, prev = 0, next = 0;
  // Placement.
  bool visible = false, iconic = false, zoomed = false, sized_once = false;
  RECT normal{0, 0, 640, 400};
  POINT min_position{0, 0};
  // Painting.
  bool invalid = false, erase = false;
  RECT invalid_rect;
  int scroll_min[2] = {0, 0}, scroll_max[2] = {0, 100}, scroll_pos[2] = {0, 0};
};

struct WindowClass {
  std::string name;
  WNDPROC proc = nullptr;
  std::string menu_name;
};

struct MenuItem {
  std::string text;
  UINT command = 0;
  HMENU popup = 0;
};
struct Menu {
  std::vector<MenuItem> items;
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

/// What runs after a program has ended.
struct NextProgram {
  enum Kind { None, Windows, Dos } kind = None;
  std::string path, args;
  bool from_windows = false;  ///< started by ExitWindowsExec: Windows comes back after it
};

struct SimPC::Impl {
  explicit Impl(const Programs& p) : programs(p) {}

  Programs programs;
  TraceSink* sink = nullptr;
  bool muted = false;
  Metrics metrics;
  std::unique_ptr<SimDisk> disk;
  std::unique_ptr<SimSerial> serial;

  // ---- Clock and actions ----
  Millis now = 0;
  Millis limit = kDayMillis;
  int64_t clock_epoch = 0;  ///< seconds since 1970 at time 0
  uint64_t next_seq = 0;
  std::map<std::pair<Millis, uint64_t>, std::function<void()>> actions;
  std::string start_cwd = "C:\\WINDOWS";

  // ---- Machine and programs ----
  bool powered = true;
  bool windows_up = false;
  bool dos_running = false;
  int program_depth = 0;
  HTASK program_task = 0;
  HINSTANCE program_instance = 0x0E40;
  char command_line[2] = {};
  std::set<int> failing_set_timer_calls;
  int set_timer_calls = 0;
  std::set<int> failing_kill_timer_calls;
  int kill_timer_calls = 0;
  bool fail_get_placement = false;
  bool fail_set_placement = false;
  std::unordered_map<std::string, int> declared_programs;  ///< upper-case name to result
  bool exit_windows_ok = true;

  // ---- USER ----
  std::deque<Window> windows;  ///< by handle; a deque keeps references across additions
  std::vector<WindowClass> classes;
  std::vector<Menu> menus;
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
  std::unordered_map<std::string, HWND> window_ids;
  std::unordered_map<int, HTASK> scenario_tasks;
  HTASK next_task = 0x0100;
  HWND last_task_window = 0;
  std::string last_task_text;
  std::vector<HWND> dirty;                     ///< windows that may have an invalid part
  std::deque<std::vector<HWND>> enum_buffers;  ///< one snapshot for each nested enumeration
  int enum_depth = 0;
  int64_t calls_without_waiting = 0;  ///< desktop calls since the program last asked for a message

  // ---- The main window's screen: one text row per font height ----
  std::vector<std::string> grid;

  // ---- Clock and queue (sim_pc.cc) ----
  void schedule(Millis time, std::function<void()> action);
  bool action_due() const;
  void run_first_action();
  bool tracing() const { return sink != nullptr && !muted; }
  void emit(const std::string& text, bool detail = false);
  [[noreturn]] void end_run();

  // ---- Programs (sim_programs.cc) ----
  void boot(bool power_on);
  void apply_start_cwd();
  void run_session(NextProgram next);
  NextProgram run_windows();
  NextProgram run_dos(const NextProgram& program);
  void end_windows_program();
  void end_windows();
  bool file_exists(const std::string& dos_path);
  void guarded(const std::function<void()>& action);

  // ---- Windows (sim_user.cc) ----
  Window* window(HWND hwnd);
  HWND new_window(WindowKind kind, const std::string& class_name, const std::string& text,
                  DWORD style, HWND parent, HWND owner);
  void link(Window& w, HWND parent);
  void unlink(Window& w);
  void destroy(HWND hwnd, bool notify);
  void collect_tree(HWND hwnd, std::vector<HWND>* out);
  void finalize(HWND hwnd);
  LRESULT send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  bool is_main(HWND hwnd) const { return hwnd != 0 && hwnd == main_hwnd; }
  Window* main_window();
  RECT outer_rect(const Window& w) const;
  RECT client_rect(const Window& w) const;
  void show(HWND hwnd, int cmd);
  void send_size(Window& w);
  void set_state(HWND hwnd, bool iconic, bool zoomed, bool make_visible);

  enum class Step { Message, Quit, Woke };
  /// Delivers the next message of the running Windows program, or runs the next due action,
  /// advancing the clock to whatever comes first.
  Step next_step(MSG* msg);
  /// Runs a modal loop until `modal` is done; false when WM_QUIT ended it.
  bool modal_loop(Modal& modal);
  Timer* find_timer(HWND hwnd, UINT id);

  // ---- Menus (sim_menus.cc) ----
  HMENU new_menu();
  Menu* menu(HMENU handle);
  HMENU load_menu(const res::MenuItem* items, int count);
  HMENU desktop_menu(const std::string& first_item);

  // ---- Painting (sim_gdi.cc) ----
  void invalidate(Window& w, const RECT* rect, bool erase);
  void validate(Window& w);
  HWND window_to_paint();
  void resize_grid();
  void draw_text(const DeviceContext& dc, int x, int y, const char* text, int count);
  void scroll_grid(int dx, int dy);
  void clear_grid_rect(const RECT& r);

  // ---- Desktop (sim_desktop.cc) ----
  HTASK task_for(int scenario_task);
  void close_other_window(HWND hwnd);
  void terminate_task(HTASK task);
  /// Counts one desktop call of `name`; throws std::runtime_error when the program has made too
  /// many without waiting, so that a program that loops ends the run with an error instead of
  /// hanging it.
  void count_call(const char* name);
};

/// The PC that runs, or null.
SimPC::Impl* active();
/// Equal without regard to ASCII case.
bool same_text(std::string_view a, std::string_view b);

}  // namespace sim
