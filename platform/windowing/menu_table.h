// Menus as both backends keep them: a table of menus by handle, made from the resources.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "platform/win.h"

namespace windowing {

struct MenuItem {
  std::string text;
  UINT command = 0;
  HMENU popup = 0;
};
struct Menu {
  std::vector<MenuItem> items;
};

/// Menus under handles `first`, `first` + 1, ... in the order they are made; a menu made from
/// the resources gets its handle before its drop-down menus get theirs.
class MenuTable {
 public:
  /// At most `most` menus; none is ever removed.
  MenuTable(HMENU first, size_t most) : first_(first), most_(most) {}
  /// A new empty menu, or 0 when the table is full.
  HMENU add();
  Menu* find(HMENU handle);
  /// The menu and its drop-down menus from the resources' items; 0 when the table is full.
  HMENU load(const res::MenuItem* items, int count);
  /// The item of `menu` that GetMenuString names: by position with MF_BYPOSITION, else the
  /// first item with the command, drop-down menus searched in turn.
  const MenuItem* item(HMENU menu, UINT item, UINT flags);

 private:
  const MenuItem* by_command(HMENU menu, UINT command, int depth);

  HMENU first_;
  size_t most_;
  std::vector<Menu> menus_;
};

}  // namespace windowing
