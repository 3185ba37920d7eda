// The host's table of windows, menus and device contexts, shared by its USER and GDI services.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win.h"
#include "platform/windowing/menu_table.h"

namespace host {

struct ScrollBar {
  int min = 0;
  int max = 0;
  int pos = 0;
};

/// One control of a dialog, kept as a child window.
struct Control {
  HWND handle = 0;
  int id = 0;
  std::string text;
};

struct Window {
  HWND handle = 0;
  std::string class_name;
  std::string title;
  DWORD style = 0;
  WNDPROC proc = nullptr;
  DLGPROC dialog_proc = nullptr;  ///< set for a dialog: messages go to it instead of proc
  HWND parent = 0;
  HWND owner = 0;  ///< a dialog's owner window (it stays a top-level window)
  HMENU menu = 0;
  HICON icon = 0;
  bool visible = false;
  bool ever_shown = false;
  bool iconic = false;
  bool zoomed = false;
  RECT normal;  ///< the outer rectangle in the normal state, screen coordinates
  ScrollBar hbar, vbar;
  bool invalid = false;
  bool erase = false;
  bool painting = false;
  // A dialog's modal state.
  bool dialog_ended = false;
  int dialog_result = 0;
  int control_id = 0;  ///< a control's id within its dialog
};

// Menus are kept as the windowing core keeps them (host_state.h holds the table).
using windowing::Menu;
using windowing::MenuItem;

/// Null when the handle names no window of this program.
Window* find_window(HWND hwnd);
/// The program's windows in creation order.
std::vector<HWND> window_handles();
Menu* find_menu(HMENU menu);
/// Delivers a message to the window's procedure at once.
LRESULT deliver(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
/// Makes a window record with a fresh handle (no message is sent).
Window& add_window();
void remove_window(HWND hwnd);

/// Copies a text into a caller's buffer of `max_count` bytes, cut to fit with its zero;
/// the number of characters copied.
int copy_out(const std::string& text, char* buffer, int max_count);

/// Runs one round of the message loop: waits for a message, then dispatches it. False when
/// WM_QUIT came (it is put back for the outer loop).
bool pump_one();

/// Asks every top-level window to close, as its user would.
void close_all();

/// The outer rectangle's size as the toolkit has it (or the normal one when headless).
void outer_rect(const Window& w, RECT* rect);

}  // namespace host

namespace res {
struct Icon;
}
namespace host {
const res::Icon* find_icon(HICON icon);
/// Drops what the GDI recorded of a window's client area.
void forget_text(HWND hwnd);
}  // namespace host
