// Other programs' windows as the running program sees them: enumeration, the tree, titles,
// tasks and TerminateApp. What the other programs do is the desktop driver's.
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win.h"
#include "platform/windowing/core.h"

namespace windowing {

void Core::count_call(const char* name) {
  // While a program is being unwound its destructors may still look; they end by themselves.
  if (++calls_without_waiting <= kMostCallsWithoutWaiting || std::uncaught_exceptions() > 0)
    return;
  calls_without_waiting = 0;
  throw std::runtime_error(std::string("a program called ") + name + " and the like " +
                           std::to_string(kMostCallsWithoutWaiting) +
                           " times without waiting for a message: it does not come back");
}

}  // namespace windowing

using windowing::Core;
using windowing::Window;

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lparam) {
  Core* pc = windowing::active();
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
  size_t own = list.size();
  pc->drivers.desktop->append_top_windows(list);
  struct Depth {
    Core* pc;
    explicit Depth(Core* p) : pc(p) { ++pc->enum_depth; }
    ~Depth() {
      if (pc->enum_depth > 0)
        --pc->enum_depth;
    }
  } nested(pc);
  for (size_t i = 0; i < list.size(); ++i) {
    HWND h = list[i];
    bool there = i < own ? pc->window(h) != nullptr : pc->drivers.desktop->is_window(h);
    if (!there)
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
  Core* pc = windowing::active();
  if (!pc)
    return 0;
  Window* w = pc->window(hwnd);
  if (!w)
    return pc->drivers.desktop->related(hwnd, cmd);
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
      // The desktop's windows follow the last of the core's top-level ones.
      if (!found && w->parent == 0) {
        std::vector<HWND> others = pc->drivers.desktop->top_windows();
        return others.empty() ? 0 : others.front();
      }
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

HWND FindWindow(const char* class_name, const char* title) {
  Core* pc = windowing::active();
  if (!pc)
    return 0;
  pc->count_call("FindWindow");
  for (HWND h = pc->top_first; h;) {
    Window* w = pc->window(h);
    if (!w)
      break;
    // Windows compares the class and the title without regard to case. Other programs'
    // windows have no class that could be compared: only a search by title alone finds them.
    bool class_matches = !class_name || (w->kind != windowing::WindowKind::Other &&
                                         windowing::same_text(w->class_name, class_name));
    if (class_matches && (!title || windowing::same_text(w->text, title)))
      return h;
    h = w->next;
  }
  if (!title || class_name)
    return 0;
  for (HWND h : pc->drivers.desktop->top_windows())
    if (windowing::same_text(pc->drivers.desktop->text(h), title))
      return h;
  return 0;
}

HTASK GetWindowTask(HWND hwnd) {
  Core* pc = windowing::active();
  if (!pc)
    return 0;
  Window* w = pc->window(hwnd);
  if (!w)
    return pc->drivers.desktop->task(hwnd);
  pc->count_call("GetWindowTask");
  pc->last_task_window = hwnd;
  pc->last_task_text = w->text;
  return w->no_task ? 0 : w->task;
}

void TerminateApp(HTASK task, WORD) {
  Core* pc = windowing::active();
  if (pc && std::uncaught_exceptions() == 0) {
    pc->count_call("TerminateApp");
    pc->drivers.desktop->terminate(task);
  }
}
