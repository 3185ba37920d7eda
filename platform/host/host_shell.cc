// ShellExecute and ExitWindowsExec on Linux: programs are started with posix_spawn, never
// through a shell, so no text from the settings is ever parsed as a command; leaving the
// session is a poweroff with a record for its very end.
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
#include "platform/host/host_power.h"
#include "platform/host/host_serial.h"
#include "platform/host/host_shutdown_record.h"
#include "platform/host/host_state.h"
#include "platform/host/host_window.h"
#include "platform/win.h"

extern char** environ;

namespace host {
namespace {

std::vector<pid_t>& children() {
  return state().session.children;
}

const EndProgram& end_program() {
  return state().session.end_program;
}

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

bool is_end_program(const std::string& name) {
  return !end_program().dos_name.empty() &&
         strcasecmp(base_name(name).c_str(), end_program().dos_name.c_str()) == 0;
}

std::string find_end_program() {
  std::string folder = own_folder();
  if (!folder.empty()) {
    std::string beside = join(folder, end_program().file);
    if (is_file(beside))
      return beside;
  }
  return along_path(end_program().file);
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

void report(const std::string& line) {
  std::string text = "vantrel: " + line + "\n";
  std::fflush(stderr);
  ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
  (void)ignored;
}

/// What the session does when it cannot end: it stays, with the disks brought up to date.
/// The caller raises DTR next, so that the supply switches off with the system up; that open
/// of the port must not fail unseen.
BOOL stay_in_session(MachinePower& power, const char* params) {
  power.sync();
  expect_last_dtr(record_for_words(command_words::split(params)).port);
  return FALSE;
}

void end_session(const std::vector<HWND>& tops, BOOL ending) {
  for (HWND h : tops)
    if (find_window(h))
      SendMessage(h, WM_ENDSESSION, ending, 0);
}

}  // namespace

void reap_children() {
  for (auto it = children().begin(); it != children().end();) {
    int status = 0;
    pid_t r = ::waitpid(*it, &status, WNOHANG);
    if (r == *it || (r < 0 && errno == ECHILD))
      it = children().erase(it);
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

void set_end_program(const std::string& dos_name, const std::string& file,
                     const std::string& caller) {
  state().session.end_program = {dos_name, file, caller};
}

std::string find_program(const std::string& name, const std::string& directory) {
  if (name.empty())
    return "";
  if (is_end_program(name))
    return find_end_program();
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

int spawn_program(const std::string& path, std::vector<std::string> args,
                  const std::string& directory, int out_fd, pid_t* pid) {
  std::vector<char*> argv = argv_of(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!directory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  int err = posix_spawn(pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return err;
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

std::string leave_for_switch_off(const char* params) {
  if (const SupplySwitchOff* other = supply_switch_off())
    return other->leave ? other->leave() : "";
  ShutdownRecord record = record_for_words(command_words::split(params));
  record.device = record_device_of(serial_ports().device_of(record.port));
  return write_record(record_root(), record);
}

void take_back_switch_off() {
  if (const SupplySwitchOff* other = supply_switch_off()) {
    if (other->take_back)
      other->take_back();
    return;
  }
  remove_record(record_root());
}

void use_overlay(Overlay replacement) {
  state().session.overlay = replacement;
}

Overlay overlay_in_use() {
  return state().session.overlay;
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
  pid_t pid = 0;
  int err = host::spawn_program(path, args, dir, -1, &pid);
  if (err != 0)
    return static_cast<HINSTANCE>(host::spawn_error(err));
  host::children().push_back(pid);
  return 33;
}

// Leaving the session on Linux means what leaving Windows for TORVI means on the PC: every
// program ends, then the system goes down, and TORVI runs only once nothing is left that could
// lose data. So the session's windows are asked as Windows asks them, the system is asked to
// power off, and what TORVI needs at the very end of the poweroff (its port and its OFF) is left
// in the shutdown record, which the system-shutdown hook hands to torvi. Refused, the call comes
// back (FALSE) after a sync, so that the caller's own switch-off loses as little as it can.
BOOL ExitWindowsExec(const char* program, const char* params) {
  host::run_before_leaving();  // first: also an exit that fails ends in the supply's switch-off
  host::MachinePower& power = host::machine_power();
  if (!program || !*program)
    return host::stay_in_session(power, params);
  const host::EndProgram& end = host::end_program();
  if (end.dos_name.empty()) {
    host::report(std::string("no program is named to run at the end of a shutdown, not ") +
                 program);
    return host::stay_in_session(power, params);
  }
  if (!host::is_end_program(program)) {
    host::report("only " + end.dos_name + " can run at the end of a shutdown, not " + program);
    return host::stay_in_session(power, params);
  }
  std::string path = host::find_program(program, "");
  if (path.empty() || ::access(path.c_str(), X_OK) != 0) {
    host::report(end.file + " is neither beside " + end.caller + " nor along PATH");
    return host::stay_in_session(power, params);
  }
  std::vector<HWND> tops = host::top_level_handles();
  for (HWND h : tops) {
    if (host::find_window(h) && SendMessage(h, WM_QUERYENDSESSION, 0, 0) == 0) {
      host::end_session(tops, FALSE);
      return host::stay_in_session(power, params);
    }
  }

  std::string not_written = host::leave_for_switch_off(params);
  if (!not_written.empty())
    host::report("the end of the shutdown cannot switch the supply off: " + not_written);
  if (!power.power_off()) {
    if (not_written.empty())
      host::take_back_switch_off();
    host::report("the system refused to power off");
    host::end_session(tops, FALSE);
    return host::stay_in_session(power, params);
  }
  host::end_session(tops, TRUE);
  // The session has ended: this program with it, as Windows ends its programs.
  std::fflush(nullptr);
  ::_exit(0);
}
