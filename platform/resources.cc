// Looking up the installed program's resources by name.
#include "platform/resources.h"

#include <strings.h>

namespace res {
namespace {
// Keeps a pointer to the running program's resource table and searches its arrays by name. The
// table is not copied, so it must stay alive while installed; until then lookups return null.
const Table* current = nullptr;

bool same_name(const char* a, const char* b) {
  return a && b && strcasecmp(a, b) == 0;
}

template <class T>
const T* find(const T* list, int count, const char* name) {
  // The first of several entries with equal names wins; a null name matches none.
  for (int i = 0; i < count; ++i)
    if (same_name(list[i].name, name))
      return &list[i];
  return nullptr;
}
}  // namespace

void install(const Table* table) {
  current = table;
}
const Table* installed() {
  return current;
}

const Menu* find_menu(const char* name) {
  return current ? find(current->menus, current->menu_count, name) : nullptr;
}
const Dialog* find_dialog(const char* name) {
  return current ? find(current->dialogs, current->dialog_count, name) : nullptr;
}
const Icon* find_icon(const char* name) {
  return current ? find(current->icons, current->icon_count, name) : nullptr;
}

}  // namespace res
