// The fax window scanner: BitFax Pro's state read from its windows.
#include <cstring>

#include "core/program.h"
#include "core/top_windows.h"

namespace {

constexpr int kChildTextIndex = 7;  ///< the receive manager's status line is its eighth grandchild

const char* const kViewerWords[] = {"Voice Manager", "Receive Log", "View Fax", "Fax Manager",
                                    nullptr};
const char* const kBusyWords[] = {"Answering", "Receiving fax", "Disconnecting", nullptr};

/// The text of the eighth window among the first child's children. The walk goes through the
/// whole sibling list, as the window manager hands it out.
void read_child_text(HWND window, WindowText& child_text) {
  child_text.text[0] = '\0';
  child_text.bytes = 0;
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
  char item[kWindowTextSize] = {};
  int count = GetMenuString(sub, 0, item, kWindowTextLimit, MF_BYPOSITION);
  item[kWindowTextSize - 1] = '\0';
  return count > 0 && std::strcmp(item, "Receive") == 0;
}

void inspect_receive_manager(HWND window, const WindowText& title, MonitorState& s) {
  s.receive_manager_up = 1;
  WindowText child_text;
  read_child_text(window, child_text);
  if (first_menu_item_is_receive(window))
    s.receive_manager_idle = 1;
  if (text_contains(title, "Idle"))
    s.receive_manager_idle = 1;
  if (text_contains_any(title, kBusyWords) || text_contains_any(child_text, kBusyWords))
    s.fax_busy = 1;
}

}  // namespace

/// The flags are read as they stand when this window comes up, so the outcome of one scan can
/// depend on the order in which the window manager lists the windows.
void detect_fax_state(HWND window, const WindowText& title) {
  MonitorState& s = state();
  if (text_contains_any(title, kViewerWords))
    s.unread_messages = 0;
  if (text_contains(title, "Receive Manager"))
    inspect_receive_manager(window, title, s);
  if (text_contains(title, "Receive Status"))
    s.messages_waiting = 1;
  if (s.unread_messages != 0 && s.receive_manager_up != 0 && s.receive_manager_idle == 0) {
    s.messages_waiting = 1;
  }
}
