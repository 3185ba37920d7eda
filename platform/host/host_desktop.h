// The other programs' windows as this program sees them: a driver for the desktop they lie on.
// Every call that the Parts make on a window, menu or task that is not ours comes here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win.h"
#include "platform/windowing/drivers.h"

struct _XDisplay;

namespace host {

/// Handles of this program's own windows lie below this one; those of a desktop's windows and
/// menus from it up, so that no window of another program can be taken for one of ours.
constexpr HWND kFirstDesktopHandle = 0x8000;

/// What a desktop driver gives: a new one (another window system, a test's fake) provides
/// these and answers only for handles it gave out itself. It is the windowing core's desktop
/// driver: the core asks it about every handle that is not in its own table.
class Desktop : public windowing::DesktopDriver {
 public:
  /// Other programs' top-level windows, topmost first. Their handles never clash with ours.
  std::vector<HWND> top_windows() override = 0;
  bool is_window(HWND hwnd) override = 0;
  /// The window's title in the single-byte character set the Parts compare against.
  std::string text(HWND hwnd) override = 0;
  /// GetWindow's owner, first child or next sibling; 0 when there is none.
  HWND related(HWND hwnd, UINT cmd) override = 0;
  HTASK task(HWND hwnd) override = 0;
  HMENU menu(HWND hwnd) override = 0;
  HMENU sub_menu(HMENU menu, int position) override = 0;
  std::string menu_string(HMENU menu, UINT item, UINT flags) override = 0;
  /// Asks the window to close, without waiting; false when there is no such window.
  bool request_close(HWND hwnd) override = 0;
  /// Ends another program's task.
  virtual void end_task(HTASK task) = 0;
  /// How many requests it has made of its window system so far (none for a desktop without
  /// one): what its answers cost.
  virtual unsigned long requests_sent() const { return 0; }

  // What the core asks of every desktop on the host: a WM_CLOSE sent or posted is a request to
  // close; TerminateApp of this program's own task ends the process, of another task end_task.
  void close(HWND hwnd) final { request_close(hwnd); }
  void post_close(HWND hwnd) final { request_close(hwnd); }
  void terminate(HTASK task) final;
};

/// The desktop without other programs' windows: it has none and does nothing. A desktop that
/// answers only some questions (a benchmark's) starts from it.
class EmptyDesktop : public Desktop {
 public:
  std::vector<HWND> top_windows() override { return {}; }
  bool is_window(HWND) override { return false; }
  std::string text(HWND) override { return ""; }
  HWND related(HWND, UINT) override { return 0; }
  HTASK task(HWND) override { return 0; }
  HMENU menu(HWND) override { return 0; }
  HMENU sub_menu(HMENU, int) override { return 0; }
  std::string menu_string(HMENU, UINT, UINT) override { return ""; }
  bool request_close(HWND) override { return false; }
  void end_task(HTASK) override {}
};

Desktop& desktop();
/// The desktop without other programs (the headless one, and every one until start sets one).
std::unique_ptr<Desktop> make_empty_desktop();
/// Replaces the desktop, for the core too (the empty one until then; null puts the empty one
/// back).
void set_desktop(std::unique_ptr<Desktop> d);

/// The task of this program's own windows.
constexpr HTASK kOwnTask = 1;

/// The windows of the other clients of the X display `display_name` (null: DISPLAY), on a
/// connection of its own. The windows of this process and of the connections in `ours` (the
/// toolkit's) are never among them. Null when the display cannot be opened.
std::unique_ptr<Desktop> make_x11_desktop(const char* display_name,
                                          const std::vector<_XDisplay*>& ours);

}  // namespace host
