// The desktop of the simulated PC: other programs' windows, their tasks, window enumeration and
// inspection, closing and terminating.
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/sim/sim_pc_impl.h"
#include "platform/win.h"

namespace sim {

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
  Window* w = window(hwnd);
  if (!w || w->kind != WindowKind::Other || w->stays)
    return;
  emit("closed " + quoted(w->text), true);
  destroy(hwnd, false);
}

void SimPC::Impl::terminate_task(HTASK task) {
  if (task == 0)
    return;
  Window* named = window(last_task_window);
  const std::string* text = named && named->task == task ? &named->text : nullptr;
  bool any = false;
  bool survives = false;
  for (Window& w : windows) {
    if (!w.alive || w.task != task)
      continue;
    if (!text && w.parent == 0)
      text = &w.text;
    any = true;
    survives = survives || w.survives;
  }
  if (!any)
    return;
  if (tracing())
    emit("terminate " + quoted(text ? *text : last_task_text));
  if (task == program_task && program_depth > 0 && !dos_running)
    throw TaskEnded{};
  // A task that does not end keeps every window it has.
  if (survives)
    return;
  for (Window& w : windows)
    if (w.alive && w.task == task && w.parent == 0)
      destroy(w.handle, false);
  for (Window& w : windows)
    if (w.alive && w.task == task)
      destroy(w.handle, false);
}

void SimPC::Impl::count_call(const char* name) {
  // While a program is being unwound its destructors may still look; they end by themselves.
  if (++calls_without_waiting <= kMostCallsWithoutWaiting || std::uncaught_exceptions() > 0)
    return;
  calls_without_waiting = 0;
  throw std::runtime_error(std::string("a program called ") + name + " and the like " +
                           std::to_string(kMostCallsWithoutWaiting) +
                           " times without waiting for a message: it does not come back");
}

bool SimPC::add_window(const WindowSpec& spec, std::string* error) {
  Impl& pc = *impl_;
  auto fail = [error](const std::string& why) {
    if (error)
      *error = why;
    return false;
  };
  auto alive = [&pc](const std::string& id) -> HWND {
    auto found = pc.window_ids.find(id);
    return found != pc.window_ids.end() && pc.window(found->second) ? found->second : 0;
  };
  if (!spec.id.empty() && alive(spec.id))
    return fail("window " + spec.id + " exists already");
  HWND owner = 0, parent = 0;
  if (!spec.owner.empty() && !(owner = alive(spec.owner)))
    return fail("no window " + spec.owner + " to own it");
  if (!spec.parent.empty() && !(parent = alive(spec.parent)))
    return fail("no window " + spec.parent + " to be its parent");
  DWORD style = parent ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  HWND hwnd = pc.new_window(WindowKind::Other, "", spec.text, style, parent, owner);
  if (!hwnd)
    return fail("too many windows");
  Window* w = pc.window(hwnd);
  w->id = spec.id;
  w->visible = true;
  w->sized_once = true;
  w->stays = spec.stays;
  w->survives = spec.survives;
  w->no_task = spec.no_task || (parent && pc.window(parent)->no_task);
  if (spec.task != 0)
    w->task = pc.task_for(spec.task);
  else if (parent)
    w->task = pc.window(parent)->task;
  else
    w->task = pc.next_task++;
  if (spec.has_menu)
    w->menu = pc.desktop_menu(spec.menu_first_item);
  if (!spec.id.empty())
    pc.window_ids[spec.id] = hwnd;
  return true;
}

namespace {
Window* by_id(SimPC::Impl& pc, const std::string& id) {
  auto found = pc.window_ids.find(id);
  return found == pc.window_ids.end() ? nullptr : pc.window(found->second);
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
  impl_->destroy(w->handle, false);
  return true;
}

bool SimPC::set_window_menu(const std::string& id, const std::string& first_item) {
  Impl& pc = *impl_;
  Window* w = by_id(pc, id);
  if (!w)
    return false;
  Menu* bar = pc.menu(w->menu);
  Menu* popup = bar && !bar->items.empty() ? pc.menu(bar->items[0].popup) : nullptr;
  if (popup && !popup->items.empty()) {
    popup->items[0].text = first_item;
    return true;
  }
  HMENU made = pc.desktop_menu(first_item);
  if (!made)
    return false;
  w->menu = made;
  return true;
}

}  // namespace sim

using sim::SimPC;
using sim::Window;

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lparam) {
  SimPC::Impl* pc = sim::active();
  if (!pc)
    return FALSE;
  pc->count_call("EnumWindows");
  if (pc->tracing())
    pc->emit("enum " + std::to_string(lparam));
  if (!proc)
    return FALSE;
  // The callback may close or terminate windows: it sees the windows there when the
  // enumeration began, as long as they are still there.
  size_t depth = static_cast<size_t>(pc->enum_depth);
  if (pc->enum_buffers.size() <= depth)
    pc->enum_buffers.emplace_back();
  std::vector<HWND>& list = pc->enum_buffers[depth];
  list.clear();
  for (HWND h = pc->top_first; h;) {
    list.push_back(h);
    Window* w = pc->window(h);
    h = w ? w->next : 0;
  }
  struct Depth {
    SimPC::Impl* pc;
    explicit Depth(SimPC::Impl* p) : pc(p) { ++pc->enum_depth; }
    ~Depth() {
      if (pc->enum_depth > 0)
        --pc->enum_depth;
    }
  } nested(pc);
  for (HWND h : list) {
    if (!pc->window(h))
      continue;
    if (!proc(h, lparam))
      return FALSE;
  }
  return TRUE;
}

WNDENUMPROC MakeProcInstance(WNDENUMPROC proc, HINSTANCE) {
  return proc;
}
void FreeProcInstance(WNDENUMPROC) {}

HWND GetWindow(HWND hwnd, UINT cmd) {
  SimPC::Impl* pc = sim::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  if (!w)
    return 0;
  HWND found = 0;
  switch (cmd) {
    case GW_OWNER:
      found = w->owner;
      break;
    case GW_CHILD:
      found = w->first_child;
      break;
    case GW_HWNDNEXT:
      found = w->next;
      break;
    case 3:
      found = w->prev;
      break;   // GW_HWNDPREV
    case 0:    // GW_HWNDFIRST
    case 1: {  // GW_HWNDLAST
      Window* parent = pc->window(w->parent);
      if (parent)
        found = cmd == 0 ? parent->first_child : parent->last_child;
      else
        found = cmd == 0 ? pc->top_first : pc->top_last;
      break;
    }
    default:
      break;
  }
  return pc->window(found) ? found : 0;
}

HWND FindWindow(const char*, const char* title) {
  SimPC::Impl* pc = sim::active();
  if (!pc)
    return 0;
  pc->count_call("FindWindow");
  for (HWND h = pc->top_first; h;) {
    Window* w = pc->window(h);
    if (!w)
      break;
    // Windows compares the titles without regard to case.
    if (!title || sim::same_text(w->text, title))
      return h;
    h = w->next;
  }
  return 0;
}

HTASK GetWindowTask(HWND hwnd) {
  SimPC::Impl* pc = sim::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  if (!w)
    return 0;
  pc->count_call("GetWindowTask");
  pc->last_task_window = hwnd;
  pc->last_task_text = w->text;
  return w->no_task ? 0 : w->task;
}

void TerminateApp(HTASK task, WORD) {
  SimPC::Impl* pc = sim::active();
  if (pc && std::uncaught_exceptions() == 0) {
    pc->count_call("TerminateApp");
    pc->terminate_task(task);
  }
}
