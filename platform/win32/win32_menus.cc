// Menus and icons of win.h, made at run time from the program's resource table as Windows'
// own menus and icons.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "platform/win.h"
#include "platform/win32/win32_user.h"

namespace native = win32::native;

namespace {

// Builds native menus and icons from the resource table and gives the program their numbers from
// win32::menu_table() and win32::icon_table(). Menus grow depth first: make_menu calls itself for
// each popup item and hangs the finished submenu on its parent, and a submenu that could not be
// made is left out. Only the top menu gets a number at load; a submenu gets one when GetSubMenu
// first asks for it. The other functions turn the program's number back into the native handle
// before they call Windows.
native::Handle make_menu(const res::MenuItem* items, int count, bool popup) {
  native::Handle menu = native::create_menu(popup);
  if (!menu)
    return nullptr;
  for (int i = 0; i < count; ++i) {
    const res::MenuItem& item = items[i];
    if (item.popup) {
      native::Handle sub = make_menu(item.popup, item.popup_count, true);
      if (sub)
        native::append_popup(menu, item.text, sub);
    } else {
      native::append_item(menu, item.text, item.command);
    }
  }
  return menu;
}

// Skips from pair to pair until the letter matches; strtoul stops at the space after the digits.
// With "K=000000 R=FF0000" the letter R gives 0xFF0000. A null palette or an unlisted letter gives
// white.
uint32_t colour_of(const char* palette, char letter) {
  // "L=RRGGBB ..." pairs
  for (const char* p = palette; p && *p;) {
    while (*p == ' ') ++p;
    if (!*p)
      break;
    if (p[0] == letter && p[1] == '=')
      return static_cast<uint32_t>(std::strtoul(p + 2, nullptr, 16));
    while (*p && *p != ' ') ++p;
  }
  return 0xFFFFFF;
}

}  // namespace

// Every call builds a new native menu, so loading the same name twice gives two menus with their
// own numbers.
HMENU LoadMenu(HINSTANCE, const char* name) {
  const res::Menu* menu = res::find_menu(name);
  if (!menu)
    return 0;
  return win32::menu_table().number(make_menu(menu->items, menu->count, false));
}

// A menu number that the table does not know, 0 included, becomes null, and Windows then takes the
// window's menu away.
BOOL SetMenu(HWND hwnd, HMENU menu) {
  native::Handle window = win32::native_window(hwnd);
  return window && native::set_menu(window, win32::menu_table().native(menu));
}

HMENU GetMenu(HWND hwnd) {
  native::Handle window = win32::native_window(hwnd);
  return window ? win32::menu_table().number(native::get_menu(window)) : 0;
}

HMENU GetSubMenu(HMENU menu, int position) {
  native::Handle native = win32::menu_table().native(menu);
  return native ? win32::menu_table().number(native::sub_menu(native, position)) : 0;
}

int GetMenuString(HMENU menu, UINT item, char* buffer, int max_count, UINT flags) {
  if (!buffer || max_count <= 0)
    return 0;
  buffer[0] = '\0';
  native::Handle native = win32::menu_table().native(menu);
  if (!native)
    return 0;
  // The text is read whole and cut here: the native call's own cut to a small buffer was seen
  // to fill it without a terminator.
  char whole[256] = {};
  int n = native::menu_string(native, item, whole, sizeof whole, (flags & MF_BYPOSITION) != 0);
  if (n <= 0)
    return 0;
  whole[sizeof whole - 1] = '\0';
  // One place is kept for the terminator: "Options" with max_count 5 is cut to 4 characters,
  // "Opti", and 4 is returned.
  size_t cut = std::min(std::strlen(whole), static_cast<size_t>(max_count - 1));
  std::memcpy(buffer, whole, cut);
  buffer[cut] = '\0';
  return static_cast<int>(cut);
}

// A name missing from the resources gives Windows' stock application icon. The pixels start out
// white, so a row that ends before the icon's width stays white from there on.
HICON LoadIcon(HINSTANCE, const char* name) {
  const res::Icon* icon = res::find_icon(name);
  if (!icon)
    return win32::icon_table().number(native::application_icon());
  std::vector<uint32_t> pixels(static_cast<size_t>(icon->width * icon->height), 0xFFFFFF);
  for (int y = 0; y < icon->height; ++y) {
    const char* row = icon->rows[y];
    for (int x = 0; x < icon->width && row[x]; ++x)
      pixels[static_cast<size_t>(y * icon->width + x)] = colour_of(icon->palette, row[x]);
  }
  return win32::icon_table().number(native::create_icon(icon->width, icon->height, pixels.data()));
}

// The name is ignored: every request gives the arrow. Cursors share the icons' table, so their
// numbers never collide with those of icons.
HCURSOR LoadCursor(HINSTANCE, const char*) {
  return win32::icon_table().number(native::arrow_cursor());
}
