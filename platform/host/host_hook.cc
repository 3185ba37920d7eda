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
#include "platform/host/host_state.h"
#include "platform/host/host_window.h"

namespace host {
namespace {

// The folder the commands come from, kept in the host's state; empty: no hook.
std::string& folder() {
  return state().session.hook_folder;
}

// What a command may ask for: a line of this length at most, and scrolls of at most this many
// lines either way (the view holds 500); anything beyond fails without being done.
constexpr size_t kLongestCommand = 256;
constexpr int kLongestScroll = 1000;

/// The number after "scroll ", when it is a whole number within the bound.
bool scroll_lines(const std::string& command, int* lines) {
  const char* text = command.c_str() + 7;
  char* end = nullptr;
  long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || n < -kLongestScroll || n > kLongestScroll)
    return false;
  *lines = static_cast<int>(n);
  return true;
}

std::string dump() {
  std::ostringstream out;
  out << screen().describe();
  for (HWND h : top_level_handles()) {
    Window* w = find_window(h);
    if (!w)
      continue;
    out << "host " << h << ": " << w->text << "\n";
    out << "  class: " << w->class_name << "\n";
    out << "  visible: " << w->visible << " iconic: " << w->iconic << " zoomed: " << w->zoomed
        << "\n";
    out << "  vpos: " << w->scroll_pos[SB_VERT] << " hpos: " << w->scroll_pos[SB_HORZ] << "\n";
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
    int lines = 0;
    if (!scroll_lines(command, &lines))
      return false;
    if (screen().act(command))
      return true;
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
  std::string tmp = folder() + "/reply.tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::rename(tmp.c_str(), (folder() + "/reply").c_str());
}

}  // namespace

void hook_start() {
  const char* dir = std::getenv("VANTREL_HOST_HOOK");
  if (dir && *dir)
    folder() = dir;
}

bool hook_active() {
  return !folder().empty();
}

void hook_poll() {
  if (folder().empty())
    return;
  std::string path = folder() + "/command";
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return;
  std::string command(kLongestCommand + 1, '\0');
  in.read(command.data(), static_cast<std::streamsize>(command.size()));
  command.resize(static_cast<size_t>(in.gcount()));
  in.close();
  ::unlink(path.c_str());
  size_t line_end = command.find('\n');
  bool whole = line_end != std::string::npos || command.size() <= kLongestCommand;
  command.resize(std::min(line_end, command.size()));
  bool done = whole && command.size() <= kLongestCommand && run(command);
  reply((done ? "ok\n" : "failed\n") + dump());
}

}  // namespace host
