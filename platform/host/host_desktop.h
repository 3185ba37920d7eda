// The other programs' windows as this program sees them. The host has no view of them yet: the
// desktop is empty. A desktop of X11 windows can take this place without any change above.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win.h"

namespace host {

class Desktop {
 public:
  virtual ~Desktop() = default;
  /// Other programs' top-level windows, topmost first. Their handles never clash with ours.
  virtual std::vector<HWND> top_windows() = 0;
  virtual bool is_window(HWND hwnd) = 0;
  virtual std::string text(HWND hwnd) = 0;
  /// GetWindow's owner, first child or next sibling; 0 when there is none.
  virtual HWND related(HWND hwnd, UINT cmd) = 0;
  virtual HTASK task(HWND hwnd) = 0;
  virtual HMENU menu(HWND hwnd) = 0;
  virtual HMENU sub_menu(HMENU menu, int position) = 0;
  virtual std::string menu_string(HMENU menu, UINT item, UINT flags) = 0;
  /// Asks the window to close, without waiting.
  virtual bool request_close(HWND hwnd) = 0;
  virtual void terminate(HTASK task) = 0;
};

Desktop& desktop();
/// Replaces the desktop (the empty one until then).
void set_desktop(std::unique_ptr<Desktop> d);

/// The task of this program's own windows.
constexpr HTASK kOwnTask = 1;

}  // namespace host
