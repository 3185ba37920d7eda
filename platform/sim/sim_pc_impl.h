// The simulated PC's one state object: clock, action queue, the windowing core and its drivers,
// devices, programs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/sim/sim_context.h"
#include "platform/sim/sim_disk.h"
#include "platform/sim/sim_pc.h"
#include "platform/sim/sim_serial.h"
#include "platform/windowing/core.h"
#include "platform/windowing/text_screen.h"

namespace sim {

constexpr Millis kDayMillis = 24LL * 60 * 60 * 1000;
using windowing::kMaxWindowSize;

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

// ---- The windowing core's tables, as the simulated PC's parts name them ---------------------

using windowing::DeviceContext;
using windowing::Menu;
using windowing::MenuItem;
using windowing::Modal;
using windowing::Timer;
using windowing::Window;
using windowing::WindowClass;
using windowing::WindowKind;

// ---- The simulated PC's drivers of the windowing core (sim_drivers.cc) -------------------------

/// The virtual clock: waiting runs the next action, or jumps to the next tick.
class SimClock : public windowing::EventDriver {
 public:
  explicit SimClock(SimPC::Impl* pc) : pc_(pc) {}
  Millis now() const override;
  bool run_due_event() override;
  void wait(bool has_timer, Millis timer_due) override;

 private:
  SimPC::Impl* pc_;
};

/// The trace of the run.
class SimTrace : public windowing::TraceDriver {
 public:
  explicit SimTrace(SimPC::Impl* pc) : pc_(pc) {}
  bool tracing() const override;
  bool tracing_detail() const override;
  void emit(const std::string& text, bool detail) override;

 private:
  SimPC::Impl* pc_;
};

/// The other programs of the scenario.
class SimDesktop : public windowing::DesktopDriver {
 public:
  explicit SimDesktop(SimPC::Impl* pc) : pc_(pc) {}
  void close(HWND hwnd) override;
  void post_close(HWND hwnd) override;
  void terminate(HTASK task) override;

 private:
  SimPC::Impl* pc_;
};

/// The program that runs on the PC, and the calls the scenario makes fail.
class SimProgram : public windowing::ProgramDriver {
 public:
  explicit SimProgram(SimPC::Impl* pc) : pc_(pc) {}
  HTASK task() const override;
  bool windows_program_running() const override;
  bool fails(Call call) override;

 private:
  SimPC::Impl* pc_;
};

/// What runs after a program has ended.
struct NextProgram {
  enum Kind { None, Windows, Dos } kind = None;
  std::string path, args;
  bool from_windows = false;  ///< started by ExitWindowsExec: Windows comes back after it
};

struct SimPC::Impl {
  explicit Impl(const Programs& p) : programs(p) {
    core.drivers = {&clock_driver, &screen, &trace_driver, &desktop_driver, &program_driver};
  }

  Programs programs;
  TraceSink* sink = nullptr;
  bool muted = false;
  // ---- USER and GDI: the windowing core over this PC's drivers ----
  windowing::Core core;
  SimClock clock_driver{this};
  windowing::TextScreen screen;  ///< the main window's client area
  SimTrace trace_driver{this};
  SimDesktop desktop_driver{this};
  SimProgram program_driver{this};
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

  // ---- The desktop of other programs (sim_desktop.cc) ----
  std::unordered_map<std::string, HWND> window_ids;
  std::unordered_map<int, HTASK> scenario_tasks;
  HTASK next_task = 0x0100;

  // ---- Clock and queue (sim_pc.cc) ----
  void schedule(Millis time, std::function<void()> action);
  bool action_due() const;
  void run_first_action();
  bool tracing() const { return sink != nullptr && !muted; }
  bool tracing_detail() const { return tracing() && sink->wants_detail(); }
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

  // ---- Desktop (sim_desktop.cc) ----
  HTASK task_for(int scenario_task);
  void close_other_window(HWND hwnd);
  void terminate_task(HTASK task);
};

/// The PC that runs, or null.
SimPC::Impl* active();

}  // namespace sim
