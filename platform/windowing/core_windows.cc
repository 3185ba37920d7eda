// The window table: handles, the tree of parents, owners and siblings, classes, creation and
// removal, and the windows' texts.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/common/window_defaults.h"
#include "platform/win.h"
#include "platform/windowing/core.h"

namespace windowing {

// ---- Windows: handles, tree, creation and removal -------------------------------------------

Window* Core::window(HWND hwnd) {
  // Most calls come for the window asked about last (the main window, for each line of the
  // log): its slot is kept, and a slot stays where it is for the core's life.
  if (hwnd != 0 && hwnd == found_handle)
    return found->alive ? found : nullptr;
  // Another program's window (a desktop's handle lies past the core's range) is asked about
  // as often as ours in a scan: it is told at once.
  const unsigned offset = static_cast<unsigned>(hwnd - first_window);
  if (hwnd < first_window || hwnd >= window_end || (offset & ((1u << window_step_bits) - 1)) != 0)
    return nullptr;
  size_t index = offset >> window_step_bits;
  if (index >= windows.size())
    return nullptr;
  Window& w = windows[index];
  found_handle = hwnd;
  found = &w;
  return w.alive ? &w : nullptr;
}

Window* Core::main_window() {
  return window(main_hwnd);
}

std::vector<HWND> Core::top_level_windows() {
  std::vector<HWND> list;
  for (HWND h = top_first; h;) {
    list.push_back(h);
    Window* w = window(h);
    h = w ? w->next : 0;
  }
  return list;
}

std::vector<HWND> Core::windows_of(HTASK task) {
  std::vector<HWND> list;
  for (bool top_level : {true, false}) {
    for (const Window& w : windows) {
      if (w.alive && w.task == task && (w.parent == 0) == top_level)
        list.push_back(w.handle);
    }
  }
  return list;
}

std::string Core::task_text(HTASK task) {
  const Window* named = window(last_task_window);
  if (named && named->task == task)
    return named->text;
  for (const Window& w : windows) {
    if (w.alive && w.task == task && w.parent == 0)
      return w.text;
  }
  return last_task_text;
}

size_t Core::free_slot() {
  // A dead window's handle may still sit in the queue, a device context or the desktop calls'
  // memory: those go with it, so that nothing meant for the old window reaches the new one.
  // The search goes on after the slot it gave last, so that a long run finds one at once.
  for (size_t n = 0; n < windows.size(); ++n) {
    size_t index = (reuse_from + n) % windows.size();
    const Window& dead = windows[index];
    if (dead.alive)
      continue;
    HWND hwnd = dead.handle;
    bool in_modal = std::any_of(modals.begin(), modals.end(),
                                [hwnd](const Modal* m) { return m->dialog == hwnd; });
    if (in_modal)
      continue;
    auto pending = std::remove_if(queue.begin() + static_cast<std::ptrdiff_t>(queue_head),
                                  queue.end(), [hwnd](const MSG& m) { return m.hwnd == hwnd; });
    queue.erase(pending, queue.end());
    for (DeviceContext& dc : dcs)
      if (dc.hwnd == hwnd)
        dc.in_use = false;
    dirty.erase(std::remove(dirty.begin(), dirty.end(), hwnd), dirty.end());
    if (last_task_window == hwnd)
      last_task_window = 0;
    if (main_hwnd == hwnd)
      main_hwnd = 0;
    windows[index] = Window{};
    reuse_from = index + 1;
    return index;
  }
  return windows.size();
}

HWND Core::new_window(WindowKind kind, const std::string& class_name, const std::string& text,
                      DWORD style, HWND parent, HWND owner) {
  const size_t kSlots = (window_end - first_window) >> window_step_bits;
  // Handles are given in the order windows are made; once all are used, a program that goes on
  // opening and closing windows (a service's boxes and dialogs) gets those of closed ones.
  size_t index = windows.size() < kSlots ? windows.size() : free_slot();
  if (index >= kSlots)
    return 0;
  if (index == windows.size())
    windows.emplace_back();
  Window& w = windows[index];
  w.alive = true;
  w.kind = kind;
  w.handle = static_cast<HWND>(first_window + (index << window_step_bits));
  w.class_name = class_name;
  w.text = text;
  w.style = style;
  w.owner = owner;
  link(w, parent);
  return w.handle;
}

void Core::link(Window& w, HWND parent) {
  Window* p = window(parent);
  w.parent = p ? parent : 0;
  HWND& first = p ? p->first_child : top_first;
  HWND& last = p ? p->last_child : top_last;
  w.prev = last;
  w.next = 0;
  if (Window* before = window(last))
    before->next = w.handle;
  else
    first = w.handle;
  last = w.handle;
}

void Core::unlink(Window& w) {
  Window* p = window(w.parent);
  HWND& first = p ? p->first_child : top_first;
  HWND& last = p ? p->last_child : top_last;
  if (Window* before = window(w.prev))
    before->next = w.next;
  else if (first == w.handle)
    first = w.next;
  if (Window* after = window(w.next))
    after->prev = w.prev;
  else if (last == w.handle)
    last = w.prev;
  w.prev = w.next = 0;
}

// The window, then its children and the windows it owns, each before its own descendants;
// each is marked as being destroyed as it is found.
void Core::collect_tree(HWND hwnd, std::vector<HWND>* out) {
  Window* w = window(hwnd);
  if (!w || w->destroying)
    return;
  w->destroying = true;
  out->push_back(hwnd);
  for (HWND c = w->first_child; c; c = window(c) ? window(c)->next : 0) collect_tree(c, out);
  if (w->parent != 0)
    return;  // only top-level windows own others
  for (Window& other : windows)
    if (other.alive && other.owner == hwnd && other.parent == 0)
      collect_tree(other.handle, out);
}

void Core::finalize(HWND hwnd) {
  Window* w = window(hwnd);
  if (!w)
    return;
  while (w->first_child) finalize(w->first_child);
  unlink(*w);
  w->alive = false;
  w->destroying = false;
  drivers.screen->window_destroyed(hwnd);
  for (Timer& t : timers)
    if (t.alive && t.hwnd == hwnd)
      t.alive = false;
  for (Modal* m : modals)
    if (m->dialog == hwnd)
      m->done = true;
}

void Core::destroy(HWND hwnd, bool notify) {
  std::vector<HWND> tree;
  collect_tree(hwnd, &tree);
  // Whatever a WM_DESTROY handler does, even leave the program, the windows go.
  struct Finish {
    Core* pc;
    const std::vector<HWND>& tree;
    ~Finish() {
      for (auto it = tree.rbegin(); it != tree.rend(); ++it) pc->finalize(*it);
    }
  } finish{this, tree};
  if (!notify)
    return;
  for (HWND h : tree)
    if (window(h))
      send(h, WM_DESTROY, 0, 0);
}

void Core::end_program(HTASK task) {
  for (Window& w : windows)
    if (w.alive && w.task == task && task != 0)
      finalize(w.handle);
  queue.clear();
  queue_head = 0;
  quit_posted = false;
  for (Timer& t : timers) t.alive = false;
  for (DeviceContext& dc : dcs) dc.in_use = false;
  modals.clear();
  classes.clear();
  tick_depth = 0;
  enum_depth = 0;
  main_hwnd = 0;
}

void Core::end_all() {
  for (Window& w : windows)
    if (w.alive)
      finalize(w.handle);
}

}  // namespace windowing

// ---- The USER functions ---------------------------------------------------------------------

using windowing::Core;
using windowing::Window;
using windowing::WindowKind;

ATOM RegisterClass(const WNDCLASS* wc) {
  Core* pc = windowing::active();
  if (!pc || !wc || !wc->lpszClassName || !wc->lpfnWndProc)
    return 0;
  std::string name = wc->lpszClassName;
  for (const windowing::WindowClass& c : pc->classes)
    if (windowing::same_text(c.name, name))
      return 0;
  windowing::WindowClass c;
  c.name = name;
  c.proc = wc->lpfnWndProc;
  c.menu_name = windowing::text_or_empty(wc->lpszMenuName);
  c.icon = wc->hIcon;
  pc->classes.push_back(std::move(c));
  return static_cast<ATOM>(0xC000 + pc->classes.size());
}

HWND CreateWindow(const char* class_name, const char* title, DWORD style, int x, int y, int w,
                  int h, HWND parent, HMENU menu, HINSTANCE, void*) {
  Core* pc = windowing::active();
  if (!pc || !class_name)
    return 0;
  const windowing::WindowClass* cls = nullptr;
  for (const windowing::WindowClass& c : pc->classes)
    if (windowing::same_text(c.name, class_name))
      cls = &c;
  if (!cls)
    return 0;
  if (parent && !pc->window(parent))
    return 0;
  bool child = (style & WS_CHILD) && parent;
  WNDPROC proc = cls->proc;
  std::string menu_name = cls->menu_name;
  HICON icon = cls->icon;
  HWND hwnd = pc->new_window(WindowKind::Program, cls->name, windowing::text_or_empty(title),
                             style & ~WS_VISIBLE, child ? parent : 0, child ? 0 : parent);
  if (!hwnd)
    return 0;
  Window* win = pc->window(hwnd);
  win->proc = proc;
  win->task = pc->drivers.program->task();
  if (!child) {
    win->menu = menu ? menu : (menu_name.empty() ? 0 : LoadMenu(0, menu_name.c_str()));
    win->icon = icon;
    const RECT& place = pc->metrics().default_window;
    int left = x == CW_USEDEFAULT ? place.left : x;
    int top = x == CW_USEDEFAULT ? place.top : y;
    int width =
        w == CW_USEDEFAULT ? place.right - place.left : std::clamp(w, 0, windowing::kMaxWindowSize);
    int height =
        w == CW_USEDEFAULT ? place.bottom - place.top : std::clamp(h, 0, windowing::kMaxWindowSize);
    win->normal = RECT{left, top, left + width, top + height};
    if (!pc->window(pc->main_hwnd) && pc->drivers.program->windows_program_running()) {
      pc->main_hwnd = hwnd;
      pc->drivers.screen->clear();
    }
    pc->drivers.screen->window_created(*win);
    if (win->icon)
      pc->drivers.screen->icon_changed(*win);
  } else {
    win->normal = RECT{x, y, x + std::clamp(w, 0, windowing::kMaxWindowSize),
                       y + std::clamp(h, 0, windowing::kMaxWindowSize)};
  }
  // The program may be left from inside WM_CREATE: the half-made window must not stay behind.
  struct Unmade {
    Core* pc;
    HWND hwnd;
    bool done = false;
    ~Unmade() {
      if (!done)
        pc->destroy(hwnd, false);
    }
  } unmade{pc, hwnd};
  LRESULT created = pc->send(hwnd, WM_CREATE, 0, 0);
  unmade.done = true;
  if (!pc->window(hwnd))
    return 0;
  if (created == -1) {
    pc->destroy(hwnd, true);
    return 0;
  }
  if (style & WS_VISIBLE)
    pc->show(hwnd, SW_SHOW);
  return pc->window(hwnd) ? hwnd : 0;
}

BOOL DestroyWindow(HWND hwnd) {
  Core* pc = windowing::active();
  if (!pc)
    return FALSE;
  Window* w = pc->window(hwnd);
  if (!w || w->destroying)
    return FALSE;
  pc->destroy(hwnd, true);
  return TRUE;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  return window_defaults::reply(hwnd, msg);
}

void SetWindowText(HWND hwnd, const char* text) {
  Core* pc = windowing::active();
  if (!pc)
    return;
  Window* w = pc->window(hwnd);
  if (!w)
    return;
  w->text.assign(text ? text : "");
  pc->drivers.screen->title_changed(*w);
  if (pc->is_main(hwnd) && pc->tracing())
    pc->emit("caption " + windowing::quoted(w->text));
}

int GetWindowText(HWND hwnd, char* buffer, int max_count) {
  if (!buffer || max_count <= 0)
    return 0;
  buffer[0] = '\0';
  Core* pc = windowing::active();
  if (!pc)
    return 0;
  if (Window* w = pc->window(hwnd))
    return windowing::copy_text(w->text, buffer, max_count);
  return pc->drivers.desktop->copy_title(hwnd, buffer, max_count);
}

BOOL IsWindow(HWND hwnd) {
  Core* pc = windowing::active();
  return pc && (pc->window(hwnd) || pc->drivers.desktop->is_window(hwnd)) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  Core* pc = windowing::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  return w && w->visible ? TRUE : FALSE;
}
