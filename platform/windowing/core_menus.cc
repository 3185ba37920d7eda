// Menus, icons and cursors, made from the program's resources.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

#include "platform/resources.h"
#include "platform/win.h"
#include "platform/windowing/core.h"

namespace windowing {
namespace {

// Serves menu, icon and cursor calls from the resource table and the core's own menu table. Icon
// handles are a base plus a one-based table index, so LoadIcon and Core::icon must use the same
// arithmetic. The menu getters look in the core first and pass handles it doesn't know to the
// desktop driver, which answers for other programs' menus.
constexpr HICON kStandardIcon = 0x7F00;
constexpr HICON kFirstIcon = 0x7000;
constexpr HCURSOR kArrowCursor = 0x7F80;

}  // namespace

// Another program's menu bar: one drop-down menu whose first item is `first_item`.
HMENU Core::desktop_menu(const std::string& first_item) {
  HMENU popup = new_menu();
  HMENU bar = popup ? new_menu() : 0;
  if (!bar)
    return 0;
  // Both menus exist before either is looked up, so no Menu pointer is held across a new_menu
  // call.
  menu(popup)->items.push_back(MenuItem{first_item, 100, 0});
  menu(bar)->items.push_back(MenuItem{"&File", 0, popup});
  return bar;
}

const res::Icon* Core::icon(HICON icon) {
  const res::Table* table = res::installed();
  // Valid handles run from kFirstIcon + 1 to kFirstIcon + icon_count; kFirstIcon itself is no
  // icon.
  if (!table || icon <= kFirstIcon || icon > kFirstIcon + table->icon_count)
    return nullptr;
  return &table->icons[icon - kFirstIcon - 1];
}

}  // namespace windowing

using windowing::Core;
using windowing::Window;

HMENU LoadMenu(HINSTANCE, const char* name) {
  Core* pc = windowing::active();
  if (!pc || !windowing::is_text(name))
    return 0;
  const res::Menu* found = res::find_menu(name);
  if (!found)
    return 0;
  return pc->load_menu(found->items, found->count);
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  Core* pc = windowing::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  // Menu 0 is accepted and takes the bar away; an unknown handle is refused before the window
  // changes.
  if (!w || (menu && !pc->menu(menu)))
    return FALSE;
  w->menu = menu;
  pc->drivers.screen->menu_changed(*w);
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  Core* pc = windowing::active();
  if (!pc)
    return 0;
  Window* w = pc->window(hwnd);
  return w ? w->menu : pc->drivers.desktop->menu(hwnd);
}

HMENU GetSubMenu(HMENU handle, int position) {
  Core* pc = windowing::active();
  if (!pc)
    return 0;
  windowing::Menu* m = pc->menu(handle);
  if (!m)
    return pc->drivers.desktop->sub_menu(handle, position);
  if (position < 0 || static_cast<size_t>(position) >= m->items.size())
    return 0;
  return m->items[static_cast<size_t>(position)].popup;
}

int GetMenuString(HMENU handle, UINT item, char* buffer, int max_count, UINT flags) {
  if (!buffer || max_count <= 0)
    return 0;
  // Emptied first, so each later failure leaves the caller a terminated string.
  buffer[0] = '\0';
  Core* pc = windowing::active();
  if (!pc)
    return 0;
  if (!pc->menu(handle))
    return windowing::copy_text(pc->drivers.desktop->menu_string(handle, item, flags), buffer,
                                max_count);
  const windowing::MenuItem* found = pc->menus.item(handle, item, flags);
  return found ? windowing::copy_text(found->text, buffer, max_count) : 0;
}

HICON LoadIcon(HINSTANCE, const char* name) {
  if (!windowing::is_text(name))
    return name ? windowing::kStandardIcon : 0;
  if (std::strncmp(name, "IDI_", 4) == 0)
    return windowing::kStandardIcon;
  const res::Table* table = res::installed();
  const res::Icon* icon = res::find_icon(name);
  if (!icon || !table)
    return 0;
  // The third icon, index 2, becomes 0x7003, and Core::icon turns that back into index 2.
  return static_cast<HICON>(windowing::kFirstIcon + (icon - table->icons) + 1);
}

HCURSOR LoadCursor(HINSTANCE, const char* name) {
  return name ? windowing::kArrowCursor : 0;
}
