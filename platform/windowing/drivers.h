// What a backend gives the windowing core: one driver class for each thing that differs.
//
// A new backend provides, in its own folder:
// - an EventDriver: the clock (milliseconds, the time stamp of messages and timers) and the wait
//   for whatever comes next (a virtual clock that jumps to the next action; the real clock with
//   the toolkit's events and watched descriptors);
// - a ScreenDriver: the screen's measures and the drawing of the main window's client area (the
//   text model `TextScreen` of this folder, a toolkit's window, or nothing when headless). A
//   backend whose windows are a toolkit's also hears of each window's changes, gives the
//   rectangles the toolkit has, and shows message boxes and dialogs; each of those calls has
//   a default that does nothing, as a screen model needs;
// - a TraceDriver: where the core reports what it sees (the simulated PC's trace; a backend
//   without a trace answers false to `tracing` and drops the rest);
// - a DesktopDriver: what other programs do with their windows when the running program asks
//   them to close or ends their task; a backend whose other programs' windows are not in the
//   core's table (a real desktop) also answers for them, under handles the core never gives;
// - a ProgramDriver: the running program's task, whether a Windows program runs at all, and the
//   calls a test of the backend has asked to fail;
// - one state object that holds these and a `windowing::Core` (`Core::drivers`), chooses the
//   core's handle ranges, and makes that core active (`windowing::activate`) while the backend
//   runs (`SimPC::Impl`, `host::State`).
// The core does not see the rest of a backend: the serial lines of a real machine are
// platform/serial's, over the backend's `serial::Devices`; the DOS disk is platform/common's
// `DosDisk` over host folders, with the backend's `DiskReporter`; shell and exec (ShellExecute,
// WinExec, ExitWindowsExec, the DOS program services) are each backend's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win.h"
#include "platform/windowing/text.h"

namespace res {
struct Dialog;
}

namespace windowing {

struct Window;
struct Modal;

using Millis = int64_t;  ///< milliseconds on the backend's clock

/// The screen's measures, in pixels.
struct Metrics {
  int font_width = 8;  ///< the system font's extent of "A"
  int font_height = 15;
  int caption = 20;  ///< SM_CYCAPTION
  int menu = 18;     ///< SM_CYMENU
  int screen_width = 640;
  int screen_height = 480;
  int frame = 4;  ///< the sizing frame's width on each side of a window
  /// Where CreateWindow puts a top-level window that is given CW_USEDEFAULT.
  RECT default_window{0, 0, 640, 400};
};

/// The clock and the wait for the next event.
class EventDriver {
 public:
  virtual ~EventDriver() = default;
  virtual Millis now() const = 0;
  /// Runs one event that is due now, if there is one; true when one ran.
  virtual bool run_due_event() = 0;
  /// Waits until the next event or `timer_due` (when `has_timer`), whichever comes first. May
  /// leave by an exception when the backend's run is over.
  virtual void wait(bool has_timer, Millis timer_due) = 0;
};

/// The main window's client area as the user sees it. Positions are client pixels.
class ScreenDriver {
 public:
  virtual ~ScreenDriver() = default;
  virtual const Metrics& metrics() const = 0;
  /// A new main window: whatever was drawn goes.
  virtual void clear() = 0;
  /// The client area has this size now.
  virtual void resize(int width, int height) = 0;
  /// Blanks the cells the rectangle touches.
  virtual void erase(const RECT& rect) = 0;
  /// Draws `count` bytes of `text` from (x, y), within `clip` when it is not null.
  virtual void draw_text(int x, int y, const char* text, int count, const RECT* clip) = 0;
  /// Moves what is shown by (dx, dy) pixels; what is uncovered is blank.
  virtual void scroll(int dx, int dy) = 0;
  /// The colours the next draw_text uses (the device context's text and background).
  virtual void set_colours(COLORREF /*text*/, COLORREF /*background*/) {}
  /// True for a screen that keeps a buffer of its own for the window: what is drawn while the
  /// window is hidden or minimized goes into it too (a model of the visible screen takes none).
  virtual bool keeps_hidden_drawing() const { return false; }

  // ---- A toolkit's windows: what changed, for the screen to show it ----
  /// A top-level window of the running program was made (not shown yet).
  virtual void window_created(const Window& /*w*/) {}
  /// A window is gone; it may be one the screen never heard of.
  virtual void window_destroyed(HWND /*hwnd*/) {}
  /// Shown, hidden, minimized, maximized or restored, or its normal rectangle changed.
  virtual void window_state_changed(const Window& /*w*/) {}
  virtual void title_changed(const Window& /*w*/) {}
  virtual void menu_changed(const Window& /*w*/) {}
  virtual void icon_changed(const Window& /*w*/) {}
  virtual void scroll_bar_changed(const Window& /*w*/, int /*bar*/) {}

  // ---- A toolkit's windows: the rectangles the user may have changed ----
  /// The outer rectangle in screen pixels; false: the core works it out from the metrics.
  virtual bool outer_rect(const Window& /*w*/, RECT* /*rect*/) { return false; }
  /// The client area's size in pixels; false: the core works it out from the metrics.
  virtual bool client_size(const Window& /*w*/, int* /*width*/, int* /*height*/) {
    return false;
  }

  // ---- Modal windows ----
  /// A message box opens; false when it is answered IDOK at once, without a modal loop (a
  /// screen that shows nothing). It ends when `box.done` is set, with `box.result`.
  virtual bool box_opened(Modal& /*box*/, HWND /*owner*/, const std::string& /*caption*/,
                          const std::string& /*text*/) {
    return true;
  }
  /// The box's modal loop has ended, however it ended.
  virtual void box_closed(const Modal& /*box*/) {}
  /// A dialog's window and controls are made; false when it cannot be shown (DialogBoxParam
  /// then fails with -1 before the dialog's procedure hears of it).
  virtual bool dialog_opened(const Window& /*dialog*/, const res::Dialog& /*resource*/) {
    return true;
  }
};

/// Where the core reports what it sees.
class TraceDriver {
 public:
  virtual ~TraceDriver() = default;
  /// True when events are reported: build an event's text only then.
  virtual bool tracing() const = 0;
  /// True when the events only a full trace shows are reported too.
  virtual bool tracing_detail() const { return tracing(); }
  /// `detail` marks the events only a full trace shows.
  virtual void emit(const std::string& text, bool detail) = 0;
};

/// Other programs' windows (`WindowKind::Other` in the core's table) and their tasks.
class DesktopDriver {
 public:
  virtual ~DesktopDriver() = default;
  /// WM_CLOSE was sent to another program's window: it acts on it now.
  virtual void close(HWND hwnd) = 0;
  /// WM_CLOSE was posted to another program's window: it acts on it before the next tick.
  virtual void post_close(HWND hwnd) = 0;
  /// TerminateApp of `task` (which may be the running program's own).
  virtual void terminate(HTASK task) = 0;

  // ---- Windows that are not in the core's table: asked only for handles it never gave ----
  /// Their top-level windows, topmost first, after the core's own in an enumeration.
  virtual std::vector<HWND> top_windows() { return {}; }
  /// Appends top_windows() to `list`; a desktop that keeps its list copies it without a vector
  /// of its own between (an enumeration asks at every scan).
  virtual void append_top_windows(std::vector<HWND>& list) {
    std::vector<HWND> windows = top_windows();
    list.insert(list.end(), windows.begin(), windows.end());
  }
  virtual bool is_window(HWND /*hwnd*/) { return false; }
  virtual std::string text(HWND /*hwnd*/) { return ""; }
  /// GetWindowText's copy of the title into `buffer` (see windowing::copy_text); a desktop
  /// that keeps its titles copies without a string of its own between.
  virtual int copy_title(HWND hwnd, char* buffer, int max_count) {
    return windowing::copy_text(text(hwnd), buffer, max_count);
  }
  /// GetWindow's answer; 0 when there is none.
  virtual HWND related(HWND /*hwnd*/, UINT /*cmd*/) { return 0; }
  virtual HTASK task(HWND /*hwnd*/) { return 0; }
  virtual HMENU menu(HWND /*hwnd*/) { return 0; }
  virtual HMENU sub_menu(HMENU /*menu*/, int /*position*/) { return 0; }
  virtual std::string menu_string(HMENU /*menu*/, UINT /*item*/, UINT /*flags*/) { return ""; }
  /// Asks the window to close, without waiting; false when there is no such window.
  virtual bool request_close(HWND /*hwnd*/) { return false; }
};

/// The running program as the backend sees it.
class ProgramDriver {
 public:
  virtual ~ProgramDriver() = default;
  /// The running program's task: its windows carry it.
  virtual HTASK task() const = 0;
  /// True while a Windows program runs: it gets messages and its first window is the main one.
  virtual bool windows_program_running() const = 0;
  /// Calls a test can make fail.
  enum class Call { SetTimer, KillTimer, GetPlacement, SetPlacement };
  /// Counts one call of `call`; true when that call is to fail.
  virtual bool fails(Call call) = 0;
};

/// The drivers a core works with; none is null while the core is active.
struct Drivers {
  EventDriver* events = nullptr;
  ScreenDriver* screen = nullptr;
  TraceDriver* trace = nullptr;
  DesktopDriver* desktop = nullptr;
  ProgramDriver* program = nullptr;
};

}  // namespace windowing
