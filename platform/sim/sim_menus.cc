// Menus, icons, cursors and modal dialogs on the simulated PC, made from the program's resources.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

#include "platform/resources.h"
#include "platform/sim/sim_pc_impl.h"
#include "platform/win.h"

namespace sim {
namespace {

// A menu handle is this base plus the menu's index, so no menu ever gets 0, which is left to mean
// "none". With kMaxMenus entries the last handle is 0x9FFF.
constexpr HMENU kFirstMenu = 0x6000;
constexpr size_t kMaxMenus = 0x4000;
constexpr HICON kStandardIcon = 0x7F00;
constexpr HICON kFirstIcon = 0x7000;
constexpr HCURSOR kArrowCursor = 0x7F80;

// A resource name given as a number (MAKEINTRESOURCE) is not a text.
bool is_text(const char* name) {
  // Null counts as a number here too, so callers that need a text are covered by this one test.
  return reinterpret_cast<uintptr_t>(name) > 0xFFFF;
}

}  // namespace

// Handles follow from positions in `menus`: taking an entry out of the middle would make every
// later handle name another menu.
HMENU SimPC::Impl::new_menu() {
  if (menus.size() >= kMaxMenus)
    return 0;
  menus.emplace_back();
  return static_cast<HMENU>(kFirstMenu + menus.size() - 1);
}

Menu* SimPC::Impl::menu(HMENU handle) {
  if (handle < kFirstMenu)
    return nullptr;
  // Handle 0x6002 is index 2, which exists only once three menus have been made.
  size_t index = handle - kFirstMenu;
  return index < menus.size() ? &menus[index] : nullptr;
}

// Copies a resource menu and, by recursion, its drop-downs. The menu takes its own handle before
// its children take theirs. Null `items` gives an empty menu, and an item whose popup cannot be
// made stays in with popup 0, like a plain command.
HMENU SimPC::Impl::load_menu(const res::MenuItem* items, int count) {
  HMENU handle = new_menu();
  if (!handle)
    return 0;
  for (int i = 0; i < count && items; ++i) {
    MenuItem item;
    item.text = items[i].text ? items[i].text : "";
    item.command = items[i].command;
    if (items[i].popup)
      item.popup = load_menu(items[i].popup, items[i].popup_count);
    // The menu is looked up again for each item because the recursive call above adds to `menus`,
    // and a pointer taken before it might no longer hold.
    menu(handle)->items.push_back(std::move(item));
  }
  return handle;
}

// Another program's menu bar: one drop-down menu whose first item is `first_item`.
HMENU SimPC::Impl::desktop_menu(const std::string& first_item) {
  // The popup comes first because the bar's item needs its handle; without a popup no bar is
  // tried.
  HMENU popup = new_menu();
  HMENU bar = popup ? new_menu() : 0;
  if (!bar)
    return 0;
  menu(popup)->items.push_back(MenuItem{first_item, 100, 0});
  menu(bar)->items.push_back(MenuItem{"&File", 0, popup});
  return bar;
}

}  // namespace sim

using sim::SimPC;
using sim::Window;

// Every successful call builds a new menu, so loading one name twice gives two handles that can be
// changed apart.
HMENU LoadMenu(HINSTANCE, const char* name) {
  SimPC::Impl* pc = sim::active();
  if (!pc || !sim::is_text(name))
    return 0;
  const res::Menu* found = res::find_menu(name);
  if (!found)
    return 0;
  return pc->load_menu(found->items, found->count);
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  SimPC::Impl* pc = sim::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  // Menu 0 is accepted and takes the window's menu away; any other handle must belong to an
  // existing menu.
  if (!w || (menu && !pc->menu(menu)))
    return FALSE;
  w->menu = menu;
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  SimPC::Impl* pc = sim::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  return w ? w->menu : 0;
}

HMENU GetSubMenu(HMENU handle, int position) {
  SimPC::Impl* pc = sim::active();
  sim::Menu* m = pc ? pc->menu(handle) : nullptr;
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size())
    return 0;
  // A plain command has popup 0, so the caller sees the same answer as for a bad position.
  return m->items[static_cast<size_t>(position)].popup;
}

namespace {

// Searches depth first in menu order, so the first of two items with the same command wins. The
// depth limit ends the search even if popups refer to each other in a ring.
const sim::MenuItem* find_command(SimPC::Impl* pc, HMENU handle, UINT command, int depth) {
  sim::Menu* m = pc->menu(handle);
  if (!m || depth > 8)
    return nullptr;
  for (const sim::MenuItem& item : m->items) {
    // An item that opens a popup never matches by its own number: the "&File" item of
    // desktop_menu() has command 0, and a search for 0 passes it by.
    if (!item.popup && item.command == command)
      return &item;
    if (item.popup)
      if (const sim::MenuItem* inner = find_command(pc, item.popup, command, depth + 1))
        return inner;
  }
  return nullptr;
}

}  // namespace

int GetMenuString(HMENU handle, UINT item, char* buffer, int max_count, UINT flags) {
  if (!buffer || max_count <= 0)
    return 0;
  // Emptied before any lookup, so a failed call leaves an empty string and not the caller's old
  // bytes.
  buffer[0] = '\0';
  SimPC::Impl* pc = sim::active();
  sim::Menu* m = pc ? pc->menu(handle) : nullptr;
  if (!m)
    return 0;
  const sim::MenuItem* found = nullptr;
  // A position counts only this menu's own items and can name a drop-down's title; a command is
  // looked for in the popups as well.
  if (flags & MF_BYPOSITION) {
    if (item < m->items.size())
      found = &m->items[item];
  } else {
    found = find_command(pc, handle, item, 0);
  }
  if (!found)
    return 0;
  // One byte is kept for the terminator: "&File" with max_count 5 is copied as "&Fil" and the
  // result is 4.
  size_t n = std::min(found->text.size(), static_cast<size_t>(max_count - 1));
  std::memcpy(buffer, found->text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

HICON LoadIcon(HINSTANCE, const char* name) {
  if (!sim::is_text(name))
    return name ? sim::kStandardIcon : 0;
  if (std::strncmp(name, "IDI_", 4) == 0)
    return sim::kStandardIcon;
  const res::Table* table = res::installed();
  const res::Icon* icon = res::find_icon(name);
  if (!icon || !table)
    return 0;
  // The handle tells the icon's place in the installed table: the third icon gets 0x7003. This
  // needs find_icon() to return a pointer into that table's own array.
  return static_cast<HICON>(sim::kFirstIcon + (icon - table->icons) + 1);
}

HCURSOR LoadCursor(HINSTANCE, const char* name) {
  return name ? sim::kArrowCursor : 0;
}

// ---- Dialogs --------------------------------------------------------------------------------

namespace {

const char* control_class(res::ControlKind kind) {
  return kind == res::ControlKind::PushButton ? "Button" : "Static";
}

// Dialog units: a quarter of the font's width across, an eighth of its height down.
RECT dialog_rect(const sim::Metrics& m, int x, int y, int w, int h) {
  // Size is scaled apart from position, so equal controls stay equally wide wherever they stand.
  // With an 8 by 16 font, x 10 and w 40 give left 20 and right 100.
  int left = x * m.font_width / 4, top = y * m.font_height / 8;
  return RECT{left, top, left + w * m.font_width / 4, top + h * m.font_height / 8};
}

}  // namespace

// Returns what EndDialog() was given, or -1 when the dialog cannot be made or ends without it. It
// also refuses while an exception is unwinding the program, since a destructor that opened a
// dialog would otherwise start waiting again in the modal loop.
int DialogBoxParam(HINSTANCE, const char* template_name, HWND parent, DLGPROC proc, LPARAM param) {
  SimPC::Impl* pc = sim::active();
  if (!pc || !sim::is_text(template_name) || std::uncaught_exceptions() > 0)
    return -1;
  const res::Dialog* t = res::find_dialog(template_name);
  if (!t)
    return -1;
  HWND owner = pc->window(parent) ? parent : 0;
  std::string caption = t->caption ? t->caption : "";
  HWND dialog = pc->new_window(sim::WindowKind::Dialog, "#32770", caption, t->style, 0, owner);
  if (!dialog)
    return -1;
  Window* d = pc->window(dialog);
  d->dlgproc = proc;
  d->task = pc->program_task;
  d->normal = dialog_rect(pc->metrics, t->x, t->y, t->w, t->h);
  d->visible = true;
  d->sized_once = true;
  std::string shown = "dialog " + sim::quoted(caption);
  for (int i = 0; i < t->count && t->controls; ++i) {
    const res::DialogControl& c = t->controls[i];
    std::string text = c.text ? c.text : "";
    HWND control =
        pc->new_window(sim::WindowKind::Control, control_class(c.kind), text, c.style, dialog, 0);
    // A control that cannot be made ends the list, but the dialog still runs with those made so
    // far.
    if (!control)
      break;
    Window* cw = pc->window(control);
    cw->control_id = c.id;
    cw->task = pc->program_task;
    cw->visible = true;
    cw->normal = dialog_rect(pc->metrics, c.x, c.y, c.w, c.h);
    shown += " " + sim::quoted(text);
  }
  pc->emit(shown, true);
  sim::Modal modal;
  modal.dialog = dialog;
  // However the dialog ends, even by leaving the program, its window goes.
  struct Gone {
    // `modal` lives on the stack of DialogBoxParam, so its address must leave `modals` before the
    // function is left. `gone` is declared after `modal` and is therefore destroyed first.
    SimPC::Impl* pc;
    sim::Modal* modal;
    ~Gone() {
      auto& v = pc->modals;
      v.erase(std::remove(v.begin(), v.end(), modal), v.end());
      if (!pc->window(modal->dialog))
        return;
      // WM_DESTROY goes even while the program is being left, so that whatever the dialog's
      // procedure keeps for the window is let go; what it throws then cannot go anywhere.
      try {
        pc->destroy(modal->dialog, true);
      } catch (...) {
      }
    }
  } gone{pc, &modal};
  pc->modals.push_back(&modal);  // EndDialog may come already from WM_INITDIALOG
  if (proc)
    proc(dialog, WM_INITDIALOG, 0, param);
  // An EndDialog() during WM_INITDIALOG skips the loop altogether. The last test keeps a result
  // that was set although the loop reported failure.
  if (!modal.done && !pc->modal_loop(modal) && !modal.done)
    modal.result = -1;
  // Taken before the window is destroyed: `modal` is still listed then, and an EndDialog() from
  // WM_DESTROY would change its result.
  int result = modal.result;
  // Destroyed here and not left to `gone`, so that an exception from the dialog's procedure
  // reaches the caller instead of being swallowed.
  if (pc->window(dialog))
    pc->destroy(dialog, true);
  return result;
}

// Only marks the dialog as done; DialogBoxParam() destroys the window once its loop returns. A
// handle that is no running modal dialog changes nothing.
void EndDialog(HWND dialog, int result) {
  SimPC::Impl* pc = sim::active();
  if (!pc)
    return;
  for (sim::Modal* m : pc->modals)
    if (m->dialog == dialog) {
      m->result = result;
      m->done = true;
    }
}

HWND GetDlgItem(HWND dialog, int id) {
  SimPC::Impl* pc = sim::active();
  Window* d = pc ? pc->window(dialog) : nullptr;
  if (!d)
    return 0;
  // Walks the direct children only, and the first with the id wins.
  for (HWND c = d->first_child; c;) {
    Window* w = pc->window(c);
    if (!w)
      break;
    if (w->control_id == id)
      return c;
    c = w->next;
  }
  return 0;
}
