// ShellExecute and ExitWindowsExec on Linux: programs are started with posix_spawn and replaced
// with execv, never through a shell, so no text from the settings is ever parsed as a command.
#include "platform/host/host_shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/common/command_words.h"
#include "platform/host/host_leaving.h"
#include "platform/host/host_paths.h"
#include "platform/host/host_window.h"
#include "platform/win.h"

extern char** environ;

namespace host {
namespace {

std::vector<pid_t> children;

bool is_file(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_dir(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty())
    return name;
  std::string path = dir;
  if (path.back() != '/')
    path += '/';
  path += name;
  return path;
}

std::string base_name(const std::string& name) {
  size_t cut = name.find_last_of("\\/:");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::string find_torvi() {
  std::string folder = own_folder();
  if (!folder.empty()) {
    std::string beside = join(folder, "torvi");
    if (is_file(beside))
      return beside;
  }
  return along_path("torvi");
}

int spawn_error(int err) {
  switch (err) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EACCES:
    case EPERM:
      return 5;
    case ENOMEM:
    case EAGAIN:
      return 8;
    case ENOEXEC:
      return 11;
    default:
      return 31;
  }
}

std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

void reap_children() {
  for (auto it = children.begin(); it != children.end();) {
    int status = 0;
    pid_t r = ::waitpid(*it, &status, WNOHANG);
    if (r == *it || (r < 0 && errno == ECHILD))
      it = children.erase(it);
    else
      ++it;
  }
}

std::string own_folder() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0)
    return "";
  std::string path(buffer, static_cast<size_t>(n));
  size_t cut = path.rfind('/');
  return cut == std::string::npos || cut == 0 ? "" : path.substr(0, cut);
}

std::string along_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path)
    return "";
  std::string list = path;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos)
      end = list.size();
    std::string dir = list.substr(start, end - start);
    std::string candidate = join(dir.empty() ? "." : dir, name);
    if (is_file(candidate) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return "";
}

std::string find_program(const std::string& name, const std::string& directory) {
  if (name.empty())
    return "";
  if (strcasecmp(base_name(name).c_str(), "TORVI.EXE") == 0)
    return find_torvi();
  std::string path = native_path(name);
  if (path.find('/') != std::string::npos) {
    if (path[0] != '/' && !directory.empty()) {
      std::string in_dir = join(directory, path);
      if (is_file(in_dir))
        return in_dir;
    }
    return is_file(path) ? path : "";
  }
  if (!directory.empty() && is_file(join(directory, path)))
    return join(directory, path);
  if (is_file(path))
    return join(".", path);
  return along_path(path);
}

int replace_process(const std::string& path, const std::vector<std::string>& args) {
  std::vector<std::string> copy = args;
  if (copy.empty())
    copy.push_back(path);
  std::vector<char*> argv = argv_of(copy);
  std::fflush(nullptr);
  ::execve(path.c_str(), argv.data(), environ);
  return errno;
}

}  // namespace host

HINSTANCE ShellExecute(HWND, const char* operation, const char* file, const char* params,
                       const char* directory, int) {
  if (operation && *operation && strcasecmp(operation, "open") != 0)
    return 31;
  if (!file || !*file)
    return 2;
  std::string dir = directory && *directory ? host::native_path(directory) : "";
  if (!dir.empty() && !host::is_dir(dir))
    return 3;
  std::string path = host::find_program(file, dir);
  if (path.empty())
    return 2;
  if (::access(path.c_str(), X_OK) != 0)
    return 5;

  std::vector<std::string> args{path};
  for (auto& w : command_words::split(params)) args.push_back(w);
  std::vector<char*> argv = host::argv_of(args);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!dir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int err = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0)
    return static_cast<HINSTANCE>(host::spawn_error(err));
  host::children.push_back(pid);
  return 33;
}

BOOL ExitWindowsExec(const char* program, const char* params) {
  host::run_before_leaving();  // first: also an exit that fails ends in the supply's switch-off
  if (!program || !*program)
    return FALSE;
  char cwd[PATH_MAX];
  std::string here = ::getcwd(cwd, sizeof cwd) ? cwd : "";
  std::string path = host::find_program(program, here);
  if (path.empty() || ::access(path.c_str(), X_OK) != 0)
    return FALSE;
  std::vector<HWND> tops;
  for (HWND h : host::window_handles()) {
    host::Window* w = host::find_window(h);
    if (w && !w->parent)
      tops.push_back(h);
  }
  for (HWND h : tops)
    if (host::find_window(h) && SendMessage(h, WM_QUERYENDSESSION, 0, 0) == 0)
      return FALSE;
  for (HWND h : tops)
    if (host::find_window(h))
      SendMessage(h, WM_ENDSESSION, TRUE, 0);
  std::vector<std::string> args{path};
  for (auto& w : command_words::split(params)) args.push_back(w);
  host::replace_process(path, args);
  return FALSE;
}
