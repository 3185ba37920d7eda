// The fax window scanner: BitFax Pro's state read from its windows, and the skip tests that
// every use of the window enumeration shares.
#include "light/fax_scanner.h"

#include <cstring>

#include "monitor/main_window.h"
#include "monitor/program.h"
#include "power/shutdown.h"

namespace {

constexpr int kWindowTextSize = 256;  ///< a window text: at most 254 characters
constexpr int kWindowTextLimit = 255;
constexpr int kChildTextIndex = 7;  ///< the receive manager's status line is its eighth grandchild

using WindowText = char[kWindowTextSize];

bool contains(const char* text, const char* word) {
  return std::strstr(text, word) != nullptr;
}

bool contains_any(const char* text, const char* const* words) {
  for (; *words != nullptr; ++words) {
    if (contains(text, *words))
      return true;
  }
  return false;
}

const char* const kShellWords[] = {"NDW", "Progman", "QuickAccess", "Norton Desktop", nullptr};
const char* const kViewerWords[] = {"Voice Manager", "Receive Log", "View Fax", "Fax Manager",
                                    nullptr};
const char* const kBusyWords[] = {"Answering", "Receiving fax", "Disconnecting", nullptr};

/// A text that cannot be read counts as empty.
void read_window_text(HWND window, WindowText& text) {
  text[0] = '\0';
  int count = GetWindowText(window, text, kWindowTextLimit);
  if (count <= 0)
    text[0] = '\0';
  text[kWindowTextSize - 1] = '\0';
}

/// The desktop shells' own windows and untitled windows are never looked at nor touched.
/// Fills `title` for the caller when the window is not skipped.
bool skipped(HWND window, WindowText& title) {
  HWND owner = GetWindow(window, GW_OWNER);
  if (owner != 0) {
    read_window_text(owner, title);
    if (title[0] != '\0' && contains(title, "Desktop"))
      return true;
  }
  read_window_text(window, title);
  if (title[0] == '\0')
    return true;
  return contains_any(title, kShellWords);
}

/// The text of the eighth window among the first child's children. The walk goes through the
/// whole sibling list, as the window manager hands it out.
void read_child_text(HWND window, WindowText& child_text) {
  child_text[0] = '\0';
  HWND c = GetWindow(window, GW_CHILD);
  if (c != 0)
    c = GetWindow(c, GW_CHILD);
  for (int count = 0; c != 0; c = GetWindow(c, GW_HWNDNEXT)) {
    if (count == kChildTextIndex)
      read_window_text(c, child_text);
    if (count <= kChildTextIndex)
      ++count;
  }
}

/// The receive manager is idle when its first drop-down menu starts with exactly "Receive".
bool first_menu_item_is_receive(HWND window) {
  HMENU menu = GetMenu(window);
  if (menu == 0)
    return false;
  HMENU sub = GetSubMenu(menu, 0);
  if (sub == 0)
    return false;
  WindowText item = {};
  int count = GetMenuString(sub, 0, item, kWindowTextLimit, MF_BYPOSITION);
  item[kWindowTextSize - 1] = '\0';
  return count > 0 && std::strcmp(item, "Receive") == 0;
}

void inspect_receive_manager(HWND window, const char* title, MonitorState& s) {
  s.receive_manager_up = 1;
  WindowText child_text;
  read_child_text(window, child_text);
  if (first_menu_item_is_receive(window))
    s.receive_manager_idle = 1;
  if (contains(title, "Idle"))
    s.receive_manager_idle = 1;
  if (contains_any(title, kBusyWords) || contains_any(child_text, kBusyWords))
    s.fax_busy = 1;
}

/// The flags are read as they stand when this window comes up, so the outcome of one scan can
/// depend on the order in which the window manager lists the windows.
void detect_fax_state(HWND window, const char* title) {
  MonitorState& s = state();
  if (contains_any(title, kViewerWords))
    s.unread_messages = 0;
  if (contains(title, "Receive Manager"))
    inspect_receive_manager(window, title, s);
  if (contains(title, "Receive Status"))
    s.messages_waiting = 1;
  if (s.unread_messages != 0 && s.receive_manager_up != 0 && s.receive_manager_idle == 0) {
    s.messages_waiting = 1;
  }
}

}  // namespace

BOOL TMainWindow::next_top_window(HWND window, LPARAM mode) {
  WindowText title;
  if (skipped(window, title))
    return 1;
  if (mode == 0) {
    detect_fax_state(window, title);
  } else if (mode == kClosingMode) {
    close_top_window(window, title);
  } else if (mode == kTerminatingMode) {
    terminate_top_window(window, title);
  }
  return 1;
}

void enumerate_top_windows(LPARAM mode) {
  TApplication* app = GetApplicationObject();
  HINSTANCE instance = app != nullptr ? app->hInstance : 0;
  WNDENUMPROC proc = MakeProcInstance(&TMainWindow::next_top_window, instance);
  EnumWindows(proc, mode);
  FreeProcInstance(proc);
}
