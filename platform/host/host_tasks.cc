// Window enumeration and inspection, tasks and callback instances: this program's own windows,
// then those of the desktop.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_desktop.h"
#include "platform/host/host_window.h"

namespace host {
namespace {

class EmptyDesktop : public Desktop {
 public:
  std::vector<HWND> top_windows() override { return {}; }
  bool is_window(HWND) override { return false; }
  std::string text(HWND) override { return ""; }
  HWND related(HWND, UINT) override { return 0; }
  HTASK task(HWND) override { return 0; }
  HMENU menu(HWND) override { return 0; }
  HMENU sub_menu(HMENU, int) override { return 0; }
  std::string menu_string(HMENU, UINT, UINT) override { return ""; }
  bool request_close(HWND) override { return false; }
  void terminate(HTASK) override {}
};

std::unique_ptr<Desktop>& current_desktop() {
  static std::unique_ptr<Desktop> d = std::make_unique<EmptyDesktop>();
  return d;
}

/// Own top-level windows, the newest on top as a window manager stacks them, then the others'.
std::vector<HWND> all_top_windows() {
  std::vector<HWND> own = window_handles();
  std::vector<HWND> list;
  for (auto it = own.rbegin(); it != own.rend(); ++it) {
    Window* w = find_window(*it);
    if (w && !w->parent)
      list.push_back(*it);
  }
  for (HWND h : desktop().top_windows()) list.push_back(h);
  return list;
}

std::vector<HWND> children_of(HWND parent) {
  std::vector<HWND> list;
  for (HWND h : window_handles()) {
    Window* w = find_window(h);
    if (w && w->parent == parent)
      list.push_back(h);
  }
  return list;
}

/// Titles compared as Windows compares them in FindWindow: without regard to the case of
/// ASCII letters.
bool same_title(const std::string& a, const char* b) {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  size_t n = std::strlen(b);
  if (a.size() != n)
    return false;
  for (size_t i = 0; i < n; ++i)
    if (fold(a[i]) != fold(b[i]))
      return false;
  return true;
}

HWND next_in(const std::vector<HWND>& list, HWND hwnd) {
  for (size_t i = 0; i + 1 < list.size(); ++i)
    if (list[i] == hwnd)
      return list[i + 1];
  return 0;
}

}  // namespace

Desktop& desktop() {
  return *current_desktop();
}

void set_desktop(std::unique_ptr<Desktop> d) {
  current_desktop() = d ? std::move(d) : std::make_unique<EmptyDesktop>();
}

}  // namespace host

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lparam) {
  if (!proc)
    return FALSE;
  // Taken before the first call: windows that the callback closes or opens do not upset it.
  for (HWND h : host::all_top_windows()) {
    if (!host::find_window(h) && !host::desktop().is_window(h))
      continue;
    if (!proc(h, lparam))
      break;
  }
  return TRUE;
}

WNDENUMPROC MakeProcInstance(WNDENUMPROC proc, HINSTANCE) {
  return proc;
}

void FreeProcInstance(WNDENUMPROC) {}

HWND GetWindow(HWND hwnd, UINT cmd) {
  host::Window* w = host::find_window(hwnd);
  if (!w)
    return host::desktop().related(hwnd, cmd);
  switch (cmd) {
    case GW_OWNER:
      return w->owner;
    case GW_CHILD: {
      auto kids = host::children_of(hwnd);
      return kids.empty() ? 0 : kids.front();
    }
    case GW_HWNDNEXT:
      return w->parent ? host::next_in(host::children_of(w->parent), hwnd)
                       : host::next_in(host::all_top_windows(), hwnd);
    default:
      return 0;
  }
}

HWND FindWindow(const char* class_name, const char* title) {
  for (HWND h : host::all_top_windows()) {
    if (host::Window* w = host::find_window(h)) {
      if (title && !host::same_title(w->title, title))
        continue;
      if (class_name && strcasecmp(class_name, w->class_name.c_str()) != 0)
        continue;
      return h;
    }
    // The desktop's windows have no class that we could compare: only a search by title
    // alone finds them.
    if (!class_name && title && host::same_title(host::desktop().text(h), title))
      return h;
  }
  return 0;
}

HTASK GetWindowTask(HWND hwnd) {
  if (host::find_window(hwnd))
    return host::kOwnTask;
  return host::desktop().task(hwnd);
}

void TerminateApp(HTASK task, WORD) {
  if (task == host::kOwnTask) {
    std::fflush(nullptr);
    std::exit(0);
  }
  if (task)
    host::desktop().terminate(task);
}
