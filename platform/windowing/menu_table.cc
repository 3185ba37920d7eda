// The table of menus.
#include "platform/windowing/menu_table.h"

#include <utility>

namespace windowing {
namespace {

/// How deep drop-down menus are searched for a command.
constexpr int kDeepestMenu = 8;

}  // namespace

HMENU MenuTable::add() {
  if (menus_.size() >= most_)
    return 0;
  menus_.emplace_back();
  // Handles count up from `first_`: with `first_` 100 the third menu gets 102.
  return static_cast<HMENU>(first_ + menus_.size() - 1);
}

Menu* MenuTable::find(HMENU handle) {
  if (handle < first_)
    return nullptr;
  // The check above keeps this subtraction from wrapping for handles below the range.
  size_t index = handle - first_;
  return index < menus_.size() ? &menus_[index] : nullptr;
}

HMENU MenuTable::load(const res::MenuItem* items, int count) {
  HMENU handle = add();
  if (!handle)
    return 0;
  for (int i = 0; i < count && items; ++i) {
    MenuItem item;
    item.text = items[i].text ? items[i].text : "";
    item.command = items[i].command;
    if (items[i].popup)
      item.popup = load(items[i].popup, items[i].popup_count);
    // The menu is looked up again for each item, since the nested load() adds menus and may move
    // the vector's storage; a pointer kept across it would dangle.
    find(handle)->items.push_back(std::move(item));
  }
  return handle;
}

const MenuItem* MenuTable::item(HMENU menu, UINT item, UINT flags) {
  Menu* m = find(menu);
  if (!m)
    return nullptr;
  if (!(flags & MF_BYPOSITION))
    return by_command(menu, item, 0);
  return item < m->items.size() ? &m->items[item] : nullptr;
}

const MenuItem* MenuTable::by_command(HMENU menu, UINT command, int depth) {
  Menu* m = find(menu);
  // Depth starts at 0, so nine levels, 0 to 8, are searched.
  if (!m || depth > kDeepestMenu)
    return nullptr;
  for (const MenuItem& item : m->items) {
    // An item that opens a drop-down never matches by its own command; only its contents are
    // searched.
    if (!item.popup && item.command == command)
      return &item;
    if (item.popup)
      if (const MenuItem* inner = by_command(item.popup, command, depth + 1))
        return inner;
  }
  return nullptr;
}

}  // namespace windowing
