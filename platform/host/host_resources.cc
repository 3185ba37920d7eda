// Menus, icons and cursors from the program's resource table.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/host/host_desktop.h"
#include "platform/host/host_screen.h"
#include "platform/host/host_state.h"
#include "platform/host/host_window.h"
#include "platform/resources.h"
#include "platform/windowing/text.h"

namespace host {
namespace {

// Handles of resource icons are this base plus the icon's index in state().icons, so the third
// icon loaded is 0x202.
constexpr HICON kFirstIcon = 0x200;
constexpr HICON kSystemIcon = 0x7F00;  // IDI_APPLICATION and the other predefined ones

}  // namespace

int copy_out(const std::string& text, char* buffer, int max_count) {
  return windowing::copy_text(text, buffer, max_count);
}

Menu* find_menu(HMENU menu) {
  return state().menus.find(menu);
}

// Null for 0, for the system icon and for a handle past the end of the list; kSystemIcon stays
// outside the range while fewer than 0x7D01 icons are loaded.
const res::Icon* find_icon(HICON icon) {
  if (icon < kFirstIcon || icon >= kFirstIcon + state().icons.size())
    return nullptr;
  return state().icons[icon - kFirstIcon];
}

}  // namespace host

HMENU LoadMenu(HINSTANCE, const char* name) {
  const res::Menu* menu = res::find_menu(name);
  if (!menu)
    return 0;
  return host::state().menus.load(menu->items, menu->count);
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  host::Window* w = host::find_window(hwnd);
  // Handle 0 passes, and takes the menu off; an unknown menu is refused before the window changes.
  if (!w || (menu && !host::find_menu(menu)))
    return FALSE;
  w->menu = menu;
  // Told after the store, because the screen lays out the frame from w.menu.
  host::screen().menu_changed(*w);
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  if (host::Window* w = host::find_window(hwnd))
    return w->menu;
  return host::desktop().menu(hwnd);
}

HMENU GetSubMenu(HMENU menu, int position) {
  const host::Menu* m = host::find_menu(menu);
  // A menu that is not in the program's own table is looked up on the desktop instead.
  if (!m)
    return host::desktop().sub_menu(menu, position);
  if (position < 0 || position >= static_cast<int>(m->items.size()))
    return 0;
  return m->items[static_cast<size_t>(position)].popup;
}

int GetMenuString(HMENU menu, UINT item, char* buffer, int max_count, UINT flags) {
  // Emptied first, so that an item not found leaves an empty string beside the result 0.
  if (buffer && max_count > 0)
    buffer[0] = '\0';
  const host::Menu* m = host::find_menu(menu);
  if (!m)
    return host::copy_out(host::desktop().menu_string(menu, item, flags), buffer, max_count);
  const host::MenuItem* found = host::state().menus.item(menu, item, flags);
  return found ? host::copy_out(found->text, buffer, max_count) : 0;
}

HICON LoadIcon(HINSTANCE, const char* name) {
  if (!name)
    return 0;
  const res::Icon* icon = res::find_icon(name);
  if (icon) {
    // A handle is a position here, so entries must keep their places; loading the same resource
    // again returns its first handle.
    auto& list = host::state().icons;
    auto it = std::find(list.begin(), list.end(), icon);
    if (it != list.end())
      return static_cast<HICON>(host::kFirstIcon + (it - list.begin()));
    list.push_back(icon);
    return static_cast<HICON>(host::kFirstIcon + list.size() - 1);
  }
  // Reached only when the program has no icon of that name; the prefix matches in any case.
  if (strncasecmp(name, "IDI_", 4) == 0)
    return host::kSystemIcon;
  return 0;
}

HCURSOR LoadCursor(HINSTANCE, const char* name) {
  return name ? 0x7F00 : 0;
}
