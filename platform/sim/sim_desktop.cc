// The desktop of the simulated PC: other programs' windows as the scenario declares them, their
// tasks, and what they do on WM_CLOSE and TerminateApp (the core's desktop driver acts here).
#include <algorithm>
#include <string>

#include "platform/sim/sim_pc_impl.h"
#include "platform/win.h"

namespace sim {

// Keeps the windows of other programs in the core and ends them, one at a time or a whole task at
// once. add_window enters a window and files its handle under the scenario's id, by which the
// later calls find it again. Scenario task numbers become handles on first use, drawn from the
// same counter that serves windows with no number of their own. Closing, terminating and
// destroying all end in core.destroy, whose second argument is false here.
HTASK SimPC::Impl::task_for(int scenario_task) {
  auto found = scenario_tasks.find(scenario_task);
  if (found != scenario_tasks.end())
    return found->second;
  HTASK task = next_task++;
  scenario_tasks[scenario_task] = task;
  return task;
}

// Another program acts on WM_CLOSE: its window goes unless it stays. A task ends with its last
// window; nothing else of it remains to be seen.
void SimPC::Impl::close_other_window(HWND hwnd) {
  Window* w = core.window(hwnd);
  if (!w || w->kind != WindowKind::Other || w->stays)
    return;
  emit("closed " + quoted(w->text), true);
  core.destroy(hwnd, false);
}

void SimPC::Impl::terminate_task(HTASK task) {
  if (task == 0)
    return;
  std::vector<HWND> windows = core.windows_of(task);
  if (windows.empty())
    return;
  if (tracing())
    emit("terminate " + quoted(core.task_text(task)));
  if (task == program_task && program_depth > 0 && !dos_running)
    throw TaskEnded{};
  // A task that does not end keeps every window it has.
  bool survives = std::any_of(windows.begin(), windows.end(),
                              [&](HWND hwnd) { return core.window(hwnd)->survives; });
  if (survives)
    return;
  for (HWND hwnd : windows)
    if (core.window(hwnd))  // gone with a window destroyed before it
      core.destroy(hwnd, false);
}

bool SimPC::add_window(const WindowSpec& spec, std::string* error) {
  Impl& pc = *impl_;
  auto fail = [error](const std::string& why) {
    if (error)
      *error = why;
    return false;
  };
  // An id counts as taken only while the core still knows its window, so the id of a destroyed
  // window can be used again.
  auto alive = [&pc](const std::string& id) -> HWND {
    auto found = pc.window_ids.find(id);
    return found != pc.window_ids.end() && pc.core.window(found->second) ? found->second : 0;
  };
  if (!spec.id.empty() && alive(spec.id))
    return fail("window " + spec.id + " exists already");
  HWND owner = 0, parent = 0;
  if (!spec.owner.empty() && !(owner = alive(spec.owner)))
    return fail("no window " + spec.owner + " to own it");
  if (!spec.parent.empty() && !(parent = alive(spec.parent)))
    return fail("no window " + spec.parent + " to be its parent");
  DWORD style = parent ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  HWND hwnd = pc.core.new_window(WindowKind::Other, "", spec.text, style, parent, owner);
  if (!hwnd)
    return fail("too many windows");
  Window* w = pc.core.window(hwnd);
  w->id = spec.id;
  w->visible = true;
  w->sized_once = true;
  w->stays = spec.stays;
  w->survives = spec.survives;
  w->no_task = spec.no_task || (parent && pc.core.window(parent)->no_task);
  // A given number wins over the parent's task: two windows with task 3 share one handle, while
  // two top-level windows with task 0 get one each.
  if (spec.task != 0)
    w->task = pc.task_for(spec.task);
  else if (parent)
    w->task = pc.core.window(parent)->task;
  else
    w->task = pc.next_task++;
  if (spec.has_menu)
    w->menu = pc.core.desktop_menu(spec.menu_first_item);
  if (!spec.id.empty())
    pc.window_ids[spec.id] = hwnd;
  return true;
}

namespace {
Window* by_id(SimPC::Impl& pc, const std::string& id) {
  auto found = pc.window_ids.find(id);
  return found == pc.window_ids.end() ? nullptr : pc.core.window(found->second);
}
}  // namespace

bool SimPC::set_window_text(const std::string& id, const std::string& text) {
  Window* w = by_id(*impl_, id);
  if (!w)
    return false;
  w->text = text;
  return true;
}

bool SimPC::destroy_window(const std::string& id) {
  Window* w = by_id(*impl_, id);
  if (!w)
    return false;
  impl_->core.destroy(w->handle, false);
  return true;
}

bool SimPC::set_window_menu(const std::string& id, const std::string& first_item) {
  Impl& pc = *impl_;
  Window* w = by_id(pc, id);
  if (!w)
    return false;
  // The first item of the first popup is renamed in place when there is one; otherwise a new menu
  // replaces the old, which stays if none can be made.
  Menu* bar = pc.core.menu(w->menu);
  Menu* popup = bar && !bar->items.empty() ? pc.core.menu(bar->items[0].popup) : nullptr;
  if (popup && !popup->items.empty()) {
    popup->items[0].text = first_item;
    return true;
  }
  HMENU made = pc.core.desktop_menu(first_item);
  if (!made)
    return false;
  w->menu = made;
  return true;
}

}  // namespace sim
