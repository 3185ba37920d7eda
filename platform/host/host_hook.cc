// The test hook: commands from a folder named by VANTREL_HOST_HOOK, run when the program is idle
// so that a reply shows the state after everything the last command caused.
#include "platform/host/host_hook.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/host/host_screen.h"
#include "platform/host/host_window.h"

namespace host {
namespace {

std::string folder;

HWND main_window() {
  for (HWND h : window_handles()) {
    Window* w = find_window(h);
    if (w && !w->parent && !w->dialog_proc && w->class_name != "#32770")
      return h;
  }
  return 0;
}

std::string dump() {
  std::ostringstream out;
  out << screen().describe();
  for (HWND h : window_handles()) {
    Window* w = find_window(h);
    if (!w || w->parent)
      continue;
    out << "host " << h << ": " << w->title << "\n";
    out << "  class: " << w->class_name << "\n";
    out << "  visible: " << w->visible << " iconic: " << w->iconic << " zoomed: " << w->zoomed
        << "\n";
    out << "  vpos: " << w->vbar.pos << " hpos: " << w->hbar.pos << "\n";
    std::string text = client_text(h);
    out << "  client-lines: " << std::count(text.begin(), text.end(), '\n') << "\n";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) out << "  | " << line << "\n";
  }
  return out.str();
}

bool run(const std::string& command) {
  HWND main = main_window();
  if (command == "dump")
    return true;
  if (command == "minimize") {
    // What a window manager reports when the user iconifies the window.
    user_minimized(main);
    return main != 0;
  }
  if (command == "maximize" || command == "restore") {
    Window* w = find_window(main);
    if (!w)
      return false;
    if (command == "maximize")
      user_maximized(main);
    else
      user_restored(main);
    screen().window_state_changed(*w);
    return true;
  }
  if (command.rfind("scroll ", 0) == 0) {
    // Through the toolkit's scroll bar when there is one, as the user's clicks go.
    if (screen().act(command))
      return true;
    int lines = std::atoi(command.c_str() + 7);
    for (int i = 0; i < std::abs(lines); ++i)
      user_scrolled(main, SB_VERT, lines < 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    return main != 0;
  }
  if (command == "close") {
    user_closed(main);
    return main != 0;
  }
  return screen().act(command);
}

void reply(const std::string& text) {
  std::string tmp = folder + "/reply.tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::rename(tmp.c_str(), (folder + "/reply").c_str());
}

}  // namespace

void hook_start() {
  const char* dir = std::getenv("VANTREL_HOST_HOOK");
  if (dir && *dir)
    folder = dir;
}

bool hook_active() {
  return !folder.empty();
}

void hook_poll() {
  if (folder.empty())
    return;
  std::string path = folder + "/command";
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return;
  std::string command;
  std::getline(in, command);
  in.close();
  ::unlink(path.c_str());
  bool done = run(command);
  reply((done ? "ok\n" : "failed\n") + dump());
}

void hook_window_gone(HWND hwnd) {
  forget_text(hwnd);
}

}  // namespace host
