// The host's screens, each the windowing core's screen driver: the X11 one through the toolkit,
// or none at all (headless). The core keeps the windows' state; a screen only shows it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/host_window.h"
#include "platform/resources.h"
#include "platform/windowing/drivers.h"

namespace host {

struct TextMetrics {
  int width = 0;
  int height = 0;
};

/// The rows of text in the main window's client area; a row holds one character a cell of the
/// fixed-pitch font. A row is kept under its top y in pixels less `shift`, so that moving the
/// whole area up or down is one addition, however many rows it shows.
struct TextRows {
  int shift = 0;
  std::map<int, std::string> rows;
};

/// A screen of the host: the windowing core's screen driver itself. What every host screen
/// does alike is here (the measures, the main window's drawing with the record of its text
/// that the host's tests read, the boxes told on standard error); what a toolkit does with a
/// window, each screen overrides: window_created, window_state_changed, title_changed,
/// menu_changed, icon_changed, scroll_bar_changed, outer_rect and client_size (both true),
/// box_closed and dialog_opened (false headless: DialogBoxParam fails). Only the main window's
/// client area is drawn into; every call about another window is for its frame, menu and bars.
class Screen : public windowing::ScreenDriver {
 public:
  /// False for the headless screen: nothing is ever shown.
  virtual bool real() const = 0;

  const windowing::Metrics& metrics() const final;
  void clear() final;
  void resize(int, int) final {}
  void erase(const RECT& rect) final;
  void draw_text(int x, int y, const char* text, int count, const RECT* clip) final;
  void scroll(int dx, int dy) final;
  void set_colours(COLORREF text, COLORREF background) final;
  /// The toolkit's windows draw into buffers of their own, shown or not.
  bool keeps_hidden_drawing() const final { return true; }
  /// Any window of the core's; those the screen does not show are ignored.
  void window_destroyed(HWND hwnd) final;
  /// Also on standard error, so that a service's journal keeps the reason.
  bool box_opened(windowing::Modal& box, HWND owner, const std::string& caption,
                  const std::string& text) final;

  /// What the main window's client area shows, row by row from the top.
  std::string shown_text(HWND hwnd);
  /// Takes over the record of the text that `earlier` kept, as the screen in its place.
  void take_record(Screen& earlier);

  /// Waits for the toolkit's events at most `seconds`, handling those that come.
  virtual void wait(double seconds) = 0;

  // For the host's tests: what the toolkit's own widgets show, one "key: value" a line, and
  // a user's action on them ("menu <label>", "press <label>"); false when it cannot be done.
  virtual std::string describe() = 0;
  virtual bool act(const std::string& action) = 0;

 protected:
  // ---- What each screen does with its toolkit ----
  /// The toolkit's window of `hwnd` goes, when there is one.
  virtual void drop_window(HWND hwnd) = 0;
  /// Draws text at a client position; cells are filled with the background colour first.
  virtual void paint_text(HWND hwnd, int x, int y, const char* text, int count, COLORREF fg,
                          COLORREF bg) = 0;
  virtual TextMetrics measure(const char* text, int count) const = 0;
  /// Fills a part of the client area (client pixels) with `colour`.
  virtual void fill(HWND hwnd, const RECT& rect, COLORREF colour) = 0;
  /// Moves the client contents; the uncovered part is filled with `colour`.
  virtual void move_contents(HWND hwnd, int dx, int dy, COLORREF colour) = 0;
  virtual int metric(int index) const = 0;
  /// Opens a message box with one OK button, which answers `box` (user_answered); false when
  /// it cannot be shown, and the box is answered OK at once.
  virtual bool show_box(windowing::Modal& box, HWND owner, const std::string& caption,
                        const std::string& text) = 0;

 private:
  void record_text(int x, int y, const char* text, int count);
  void forget_area(const RECT& rect);
  void shift_text(int dx, int dy);

  mutable windowing::Metrics metrics_;
  COLORREF text_ = 0x000000, background_ = 0xFFFFFF;
  TextRows shown_;
};

/// The screen in use: set up by host::start (headless until then).
Screen& screen();
/// Puts `s` in place, for the core too; it takes over the record of the main window's text.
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
