// What a backend gives the windowing core: one driver class for each thing that differs.
//
// A new backend provides, in its own folder:
// - an EventDriver: the clock (milliseconds, the time stamp of messages and timers) and the wait
//   for whatever comes next (a virtual clock that jumps to the next action; the real clock with
//   the toolkit's events and watched descriptors);
// - a ScreenDriver: the screen's measures and the drawing of the main window's client area (the
//   text model `TextScreen` of this folder, a toolkit's window, or nothing when headless);
// - a TraceDriver: where the core reports what it sees (the simulated PC's trace; a backend
//   without a trace answers false to `tracing` and drops the rest);
// - a DesktopDriver: what other programs do with their windows when the running program asks
//   them to close or ends their task;
// - a ProgramDriver: the running program's task, whether a Windows program runs at all, and the
//   calls a test of the backend has asked to fail;
// - one file that makes these, puts them into a `windowing::Core` (`Core::drivers`), and
//   defines `windowing::active()` to give that core while the backend runs.
// Shell and exec, the serial lines and the DOS disk's host side are the backend's own
// implementation of those win.h and dos.h functions; the core does not see them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win.h"

namespace windowing {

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
};

/// Where the core reports what it sees.
class TraceDriver {
 public:
  virtual ~TraceDriver() = default;
  /// True when events are reported: build an event's text only then.
  virtual bool tracing() const = 0;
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
