// The other programs' windows as this program sees them: a driver for the desktop they lie on.
// Every call that the Parts make on a window, menu or task that is not ours comes here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win.h"

struct _XDisplay;

namespace host {

/// Handles of this program's own windows lie below this one; those of a desktop's windows and
/// menus from it up, so that no window of another program can be taken for one of ours.
constexpr HWND kFirstDesktopHandle = 0x8000;

/// What a desktop driver gives: a new one (another window system, a test's fake) provides
/// these and answers only for handles it gave out itself.
class Desktop {
 public:
  virtual ~Desktop() = default;
  /// Other programs' top-level windows, topmost first. Their handles never clash with ours.
  virtual std::vector<HWND> top_windows() = 0;
  virtual bool is_window(HWND hwnd) = 0;
  /// The window's title in the single-byte character set the Parts compare against.
  virtual std::string text(HWND hwnd) = 0;
  /// GetWindow's owner, first child or next sibling; 0 when there is none.
  virtual HWND related(HWND hwnd, UINT cmd) = 0;
  virtual HTASK task(HWND hwnd) = 0;
  virtual HMENU menu(HWND hwnd) = 0;
  virtual HMENU sub_menu(HMENU menu, int position) = 0;
  virtual std::string menu_string(HMENU menu, UINT item, UINT flags) = 0;
  /// Asks the window to close, without waiting; false when there is no such window.
  virtual bool request_close(HWND hwnd) = 0;
  /// Ends the task; never this program.
  virtual void terminate(HTASK task) = 0;
};

Desktop& desktop();
/// Replaces the desktop (the empty one until then; null puts the empty one back).
void set_desktop(std::unique_ptr<Desktop> d);

/// The task of this program's own windows.
constexpr HTASK kOwnTask = 1;

/// The windows of the other clients of the X display `display_name` (null: DISPLAY), on a
/// connection of its own. The windows of this process and of the connections in `ours` (the
/// toolkit's) are never among them. Null when the display cannot be opened.
std::unique_ptr<Desktop> make_x11_desktop(const char* display_name,
                                          const std::vector<_XDisplay*>& ours);

}  // namespace host
