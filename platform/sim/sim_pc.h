// The simulated PC: virtual time, Windows with other programs' windows, DOS, the disk and the
// UART with a UPS and a light on its lines. This is the control side that a scenario runner
// and tests use; the programs reach the same PC through win.h and dos.h.
//
// How the PC behaves where Windows and DOS leave a choice:
// - Time passes only while a program waits: in GetMessage (and the modal loops of MessageBox
//   and DialogBoxParam) or in dos::sleep. Waiting runs the actions that fall due, in time order,
//   an action before a tick due at the same time; nothing happens inside a tick but what the
//   tick does. Ticks never nest, and a timer has at most one tick pending.
// - The top-level windows are listed in the order they appeared: the other programs' windows
//   declared before the start come first, then the monitor's main window, then later ones. The
//   main window is the first top-level window the Windows program makes.
// - Other programs' windows close when WM_CLOSE reaches them (unless they stay), at the same
//   virtual time; a window's children and the windows it owns go with it. A task ends with its
//   last window. TerminateApp removes every window of the task, unless one of them survives
//   (`WindowSpec::survives`): then the task goes on and all its windows stay. A window declared
//   without a task (`WindowSpec::no_task`) answers 0 to GetWindowTask.
// - A new top-level window is 640 by 400 at the screen's corner; its client area is that less
//   the frame on each side, the caption and the menu bar (scroll bars take nothing). Maximized,
//   it is the screen's size. The screen model keeps the main window's client area as text
//   cells of the font's size; what is drawn while the window is hidden or minimized is lost,
//   and a paint after erasing starts from blank cells.
// - FindWindow compares titles without regard to case, as Windows does; the class is ignored.
// - A program that calls FindWindow, GetWindowTask, TerminateApp or EnumWindows a million times
//   without waiting for a message loops: the PC throws std::runtime_error out of `run`, so that
//   the run ends with an error instead of never.
// - SetTimer and KillTimer calls are counted over the PC's whole run, reboots included
//   (`fail_set_timer`, `fail_kill_timer`). A KillTimer that fails leaves the timer running as it
//   was.
// - GetWindowPlacement and SetWindowPlacement can be made to fail (`fail_placement`): every
//   call then returns 0 and changes nothing.
// - ExitWindowsExec asks the main window (WM_QUERYENDSESSION, then WM_ENDSESSION), unwinds the
//   Windows program and runs the DOS program; when that program ends by itself, Windows starts
//   again, as the real ExitWindowsExec does. A TORVI.EXE that is not on the disk, or any name
//   that is not, gives DOS's "Bad command or file name"; another program that is on the disk
//   runs and ends at once with status 0.
// - Windows ending (ExitWindowsExec, the end of a session, the power going) takes every other
//   program's windows with it.
// - A power cut unwinds whatever runs; the supply coming back boots the PC in the start
//   directory with its UARTs cleared, and Windows starts the monitor as a new run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/resources.h"
#include "platform/win.h"
#include "platform/windowing/drivers.h"

namespace sim {

using Millis = int64_t;  ///< virtual milliseconds since the first start

/// Receives every event the PC sees, already in the trace's text form ("rts 1", "log \"...\"").
/// `detail` marks the events that only `--trace all` shows. Besides the devices' events, the
/// PC itself reports: timer N, enum N, box "caption" "text", caption "text", show normal|hide|
/// minimized|maximized, shell "program" "args" "dir" N, close "text", terminate "text",
/// exitwindows "path" "args" ok|refused, endsession ok|refused, stdout "text", stderr "text",
/// exec "name" ok|missing, exit N, power off; and as details: tick, paint, textout X Y "text"
/// (client position), size restored|minimized|maximized, dialog "caption" "control text"...,
/// closed "text" (another program's window gone), killtimer failed, placement get|set failed
/// (a call made to fail by the set-up), and each user action.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void event(Millis time, const std::string& text, bool detail) = 0;
  /// False when the sink drops every detail event: the PC then need not build their texts.
  virtual bool wants_detail() const { return true; }
};

/// The screen's measures, in pixels (font, caption, menu bar, screen, frame).
using Metrics = windowing::Metrics;

/// A window of another program, as a scenario declares it.
struct WindowSpec {
  std::string id;      ///< the scenario's name for it
  std::string text;    ///< title or child text
  std::string owner;   ///< id of the owner window, or empty
  std::string parent;  ///< id of the parent window (then a child), or empty
  bool has_menu = false;
  std::string menu_first_item;  ///< first item of the first drop-down menu
  int task = 0;                 ///< 0: a task of its own
  bool no_task = false;         ///< GetWindowTask answers 0 for it
  bool stays = false;           ///< ignores WM_CLOSE
  bool survives = false;        ///< its task goes on, all its windows with it, after TerminateApp
};

enum class PortAvailability { Present, Absent, Busy };

/// The programs the PC can run: the Windows program started at every boot, and the DOS
/// program that TORVI.EXE names.
struct Programs {
  WinMainProc vantrel = nullptr;
  const res::Table* vantrel_resources = nullptr;
  int (*torvi)(int argc, char* argv[]) = nullptr;
  /// The file name the DOS program `torvi` is started by ("TORVI.EXE"); null: none is.
  const char* torvi_name = nullptr;
  /// The file whose writes the trace shows as `log` events (the monitor's log); null: none.
  const char* log_name = nullptr;
};

/// Makes the host folder, and the folders above it, unless it is one already: true when it is
/// a folder then. A folder that is there costs one look.
bool make_host_folder(const std::string& host_folder);

class SimPC {
 public:
  /// Drive C: is the host folder `disk_folder` (created when missing); C:\WINDOWS is made
  /// with WIN.COM in it.
  SimPC(const std::string& disk_folder, const Programs& programs);
  ~SimPC();
  SimPC(const SimPC&) = delete;
  SimPC& operator=(const SimPC&) = delete;

  // ---- Set-up, before start -----------------------------------------------------------------
  void set_trace(TraceSink* sink);
  /// Local time at start, "YYYY-MM-DD hh:mm:ss" taken apart; default 1994-01-03 09:05:00.
  void set_clock(int year, int month, int day, int hour, int minute, int second);
  /// The current drive and directory at start; false when the path is not a DOS path.
  bool set_cwd(const std::string& dos_path);
  void set_metrics(const Metrics& metrics);
  /// The n-th call of SetTimer (1 = the first) fails.
  void fail_set_timer(int n);
  /// The n-th call of KillTimer (1 = the first) fails; the timer goes on as it was.
  void fail_kill_timer(int n);
  enum class PlacementCall { Get, Set };
  /// Every call of GetWindowPlacement (Get) or SetWindowPlacement (Set) returns 0.
  void fail_placement(PlacementCall call);
  /// ShellExecute of `name` succeeds with `code`; undeclared programs fail with 2.
  void declare_program(const std::string& name, int code);
  void set_exit_windows_ok(bool ok);
  void set_port(int com_number, PortAvailability availability);

  // ---- The desktop ----------------------------------------------------------------------------
  /// False with `error` set when the id is taken or an owner or parent is unknown.
  bool add_window(const WindowSpec& spec, std::string* error);
  bool set_window_text(const std::string& id, const std::string& text);
  bool destroy_window(const std::string& id);
  bool set_window_menu(const std::string& id, const std::string& first_item);

  // ---- The disk (DOS paths on drive C:) -------------------------------------------------------
  bool write_file(const std::string& dos_path, const std::string& bytes);
  bool append_file(const std::string& dos_path, const std::string& bytes);
  bool make_dir(const std::string& dos_path);
  /// See SimDisk::may_change_outside.
  bool may_change_outside(const std::string& dos_path);
  /// "hidden", "system", "readonly" or "normal".
  bool set_attrib(const std::string& dos_path, const std::string& attribute);
  bool delete_file(const std::string& dos_path);
  bool set_size(const std::string& dos_path, int64_t size);
  /// The file cannot be opened any more (no right to it); false when there is no such file.
  bool make_unopenable(const std::string& dos_path);
  /// An empty folder takes the place of the file.
  bool replace_by_folder(const std::string& dos_path);
  /// Bytes the programs may still write: 0 is a full disk, -1 no limit (the default).
  void set_disk_room(int64_t bytes);
  /// The host path of a DOS path on the disk.
  std::string host_path(const std::string& dos_path) const;

  // ---- The UPS and the lines -------------------------------------------------------------------
  /// The UPS's on-battery line; each change sets the UART's delta-CTS bit.
  void set_cts(bool on);
  /// mains off: CTS on, and the supply switches off when DTR rises while it runs on battery.
  void set_mains(bool on);
  bool rts() const;
  bool dtr() const;
  bool cts() const;
  bool powered() const;

  // ---- The user ---------------------------------------------------------------------------------
  void user_close();
  void user_minimize();
  void user_restore();
  void user_maximize();
  void user_about();
  /// Presses OK on the box or dialog on top; false when none is up.
  bool user_ok();
  void user_resize(int width, int height);
  /// Scrolls the log window by `lines` (negative is up).
  void user_scroll(int lines);
  /// Windows asks whether it may end.
  void user_endsession();

  // ---- Running ----------------------------------------------------------------------------------
  /// Runs `action` at virtual time `time`, before a tick due at the same time; actions at the
  /// same time run in the order they were scheduled.
  void at(Millis time, std::function<void()> action);
  /// Boots: Windows starts and runs the monitor.
  void start_windows();
  /// Runs TORVI alone with this command line.
  void start_torvi(const std::string& args);
  /// Runs until `end` (when not negative), or until the programs have ended and the PC is off
  /// or idle, or 24 hours. Returns the time reached.
  Millis run(Millis end);
  Millis now() const;

  // ---- What the screen shows
  // ---------------------------------------------------------------------
  /// The log window's client area as text rows, at its present scroll position.
  std::vector<std::string> screen() const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

/// The PC that the platform functions act on: the one made last and still alive.
SimPC& current();

}  // namespace sim
