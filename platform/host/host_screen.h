// What the host's USER and GDI services need of a screen: the X11 one through the toolkit, or
// none at all (headless). The services keep the windows' state; a screen only shows it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/host_window.h"
#include "platform/resources.h"

namespace host {

struct TextMetrics {
  int width = 0;
  int height = 0;
};

/// What the host's screen shows of the core's windows. Only the main window's client area is
/// drawn into; every call about another window is for its frame, menu and bars.
class Screen {
 public:
  virtual ~Screen() = default;
  /// False for the headless screen: nothing is ever shown.
  virtual bool real() const = 0;

  virtual void window_created(const Window& w) = 0;
  /// Any window of the core's; those the screen does not show are ignored.
  virtual void window_destroyed(HWND hwnd) = 0;
  /// Brings the toolkit's window in line with visible, iconic, zoomed and the normal rectangle.
  virtual void window_state_changed(const Window& w) = 0;
  virtual void title_changed(const Window& w) = 0;
  virtual void menu_changed(const Window& w) = 0;
  /// Shows the window's class icon (a resource icon) as its icon.
  virtual void icon_changed(const Window& w) = 0;
  virtual void scroll_bar_changed(const Window& w, int bar) = 0;
  /// The outer rectangle in screen coordinates and the client size, in pixels.
  virtual void outer_rect(const Window& w, RECT* rect) = 0;
  virtual void client_size(const Window& w, int* width, int* height) = 0;

  /// Draws text at a client position; cells are filled with the background colour first.
  virtual void text_out(HWND hwnd, int x, int y, const char* text, int count, COLORREF fg,
                        COLORREF bg) = 0;
  virtual TextMetrics measure(const char* text, int count) = 0;
  /// Fills a part of the client area (client pixels) with `colour`.
  virtual void erase(HWND hwnd, const RECT& rect, COLORREF colour) = 0;
  /// Moves the client contents; the uncovered part is filled with `colour`.
  virtual void scroll(HWND hwnd, int dx, int dy, COLORREF colour) = 0;
  virtual int metric(int index) = 0;

  /// Opens a dialog's window with its controls (modal to the rest of the program); the
  /// controls are the dialog's child windows in the resource's order.
  virtual void dialog_created(const Window& dialog, const res::Dialog& resource) = 0;
  /// Opens a message box with one OK button, which answers `box` (user_answered).
  virtual void box_opened(windowing::Modal* box, HWND owner, const std::string& caption,
                          const std::string& text) = 0;
  virtual void box_closed(const windowing::Modal* box) = 0;

  /// Waits for the toolkit's events at most `seconds`, handling those that come.
  virtual void wait(double seconds) = 0;

  // For the host's tests: what the toolkit's own widgets show, one "key: value" a line, and
  // a user's action on them ("menu <label>", "press <label>"); false when it cannot be done.
  virtual std::string describe() = 0;
  virtual bool act(const std::string& action) = 0;
};

/// The screen in use: set up by host::start (headless until then).
Screen& screen();
void set_screen(std::unique_ptr<Screen> s);
/// Puts the headless screen in place of one whose display has gone. The old screen is left as
/// it is, never destroyed: destroying it would ask the display for what it no longer has.
void abandon_screen();
std::unique_ptr<Screen> make_headless_screen();
/// Null when no X display can be opened.
std::unique_ptr<Screen> make_x11_screen();
/// The toolkit's X connection once the X11 screen is open (null before), so that the desktop
/// can tell this program's windows from the others'.
struct _XDisplay* toolkit_display();

// What the user does in a window, reported by the screen to the USER services.
void user_resized(HWND hwnd);
void user_minimized(HWND hwnd);
void user_maximized(HWND hwnd);
void user_restored(HWND hwnd);
void user_closed(HWND hwnd);
void user_command(HWND hwnd, UINT command);
void user_scrolled(HWND hwnd, int bar, int code, int pos);
/// A push button of a dialog.
void user_pressed(HWND dialog, int control_id);
/// The OK of a message box, or its close box.
void user_answered(windowing::Modal* box);

}  // namespace host
