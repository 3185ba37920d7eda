// Resources of a program (menus, dialogs, icons) as data that the backends load by name.
#pragma once

#include <cstdint>

namespace res {

struct MenuItem {
  const char* text;       ///< with its accelerator mark, such as "&About"
  uint16_t command;       ///< command id of an item; 0 for a popup
  const MenuItem* popup;  ///< the popup's items, or null for an item
  int popup_count;
};

struct Menu {
  const char* name;  ///< matched without regard to case
  const MenuItem* items;
  int count;
};

enum class ControlKind { Static, StaticCentred, PushButton };

struct DialogControl {
  ControlKind kind;
  int id;  ///< -1 for a static text
  const char* text;
  uint32_t style;
  bool border;
  int x, y, w, h;  ///< dialog units
};

struct Dialog {
  const char* name;
  const char* caption;
  uint32_t style;
  int x, y, w, h;  ///< dialog units
  const DialogControl* controls;
  int count;
};

struct Icon {
  const char* name;
  int width, height;
  const char* const* rows;  ///< one text row a line of pixels, a palette letter a pixel
  const char* palette;      ///< "L=RRGGBB ..." pairs for the letters used
};

/// The resources of one program: the backends look names up here, without regard to case.
struct Table {
  const Menu* menus;
  int menu_count;
  const Dialog* dialogs;
  int dialog_count;
  const Icon* icons;
  int icon_count;
};

/// Makes `table` the resources of the program that runs now.
void install(const Table* table);
const Table* installed();
const Menu* find_menu(const char* name);
const Dialog* find_dialog(const char* name);
const Icon* find_icon(const char* name);

}  // namespace res
