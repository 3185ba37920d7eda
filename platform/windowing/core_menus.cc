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

constexpr HMENU kFirstMenu = 0x6000;
constexpr size_t kMaxMenus = 0x4000;
constexpr HICON kStandardIcon = 0x7F00;
constexpr HICON kFirstIcon = 0x7000;
constexpr HCURSOR kArrowCursor = 0x7F80;

}  // namespace

HMENU Core::new_menu() {
  if (menus.size() >= kMaxMenus)
    return 0;
  menus.emplace_back();
  return static_cast<HMENU>(kFirstMenu + menus.size() - 1);
}

Menu* Core::menu(HMENU handle) {
  if (handle < kFirstMenu)
    return nullptr;
  size_t index = handle - kFirstMenu;
  return index < menus.size() ? &menus[index] : nullptr;
}

HMENU Core::load_menu(const res::MenuItem* items, int count) {
  HMENU handle = new_menu();
  if (!handle)
    return 0;
  for (int i = 0; i < count && items; ++i) {
    MenuItem item;
    item.text = items[i].text ? items[i].text : "";
    item.command = items[i].command;
    if (items[i].popup)
      item.popup = load_menu(items[i].popup, items[i].popup_count);
    menu(handle)->items.push_back(std::move(item));
  }
  return handle;
}

// Another program's menu bar: one drop-down menu whose first item is `first_item`.
HMENU Core::desktop_menu(const std::string& first_item) {
  HMENU popup = new_menu();
  HMENU bar = popup ? new_menu() : 0;
  if (!bar)
    return 0;
  menu(popup)->items.push_back(MenuItem{first_item, 100, 0});
  menu(bar)->items.push_back(MenuItem{"&File", 0, popup});
  return bar;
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
  if (!w || (menu && !pc->menu(menu)))
    return FALSE;
  w->menu = menu;
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  Core* pc = windowing::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  return w ? w->menu : 0;
}

HMENU GetSubMenu(HMENU handle, int position) {
  Core* pc = windowing::active();
  windowing::Menu* m = pc ? pc->menu(handle) : nullptr;
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size())
    return 0;
  return m->items[static_cast<size_t>(position)].popup;
}

namespace {

const windowing::MenuItem* find_command(Core* pc, HMENU handle, UINT command, int depth) {
  windowing::Menu* m = pc->menu(handle);
  if (!m || depth > 8)
    return nullptr;
  for (const windowing::MenuItem& item : m->items) {
    if (!item.popup && item.command == command)
      return &item;
    if (item.popup)
      if (const windowing::MenuItem* inner = find_command(pc, item.popup, command, depth + 1))
        return inner;
  }
  return nullptr;
}

}  // namespace

int GetMenuString(HMENU handle, UINT item, char* buffer, int max_count, UINT flags) {
  if (!buffer || max_count <= 0)
    return 0;
  buffer[0] = '\0';
  Core* pc = windowing::active();
  windowing::Menu* m = pc ? pc->menu(handle) : nullptr;
  if (!m)
    return 0;
  const windowing::MenuItem* found = nullptr;
  if (flags & MF_BYPOSITION) {
    if (item < m->items.size())
      found = &m->items[item];
  } else {
    found = find_command(pc, handle, item, 0);
  }
  if (!found)
    return 0;
  size_t n = std::min(found->text.size(), static_cast<size_t>(max_count - 1));
  std::memcpy(buffer, found->text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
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
  return static_cast<HICON>(windowing::kFirstIcon + (icon - table->icons) + 1);
}

HCURSOR LoadCursor(HINSTANCE, const char* name) {
  return name ? windowing::kArrowCursor : 0;
}
