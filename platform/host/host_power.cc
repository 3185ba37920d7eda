// The machine's power through systemd, and the process's choice of machine.
#include "platform/host/host_power.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/host/host_shell.h"
#include "platform/host/host_state.h"

namespace host {
namespace {

struct Outcome {
  bool exited = false;  ///< ended by itself within the time
  int status = -1;      ///< its exit status when it did
  std::string out;      ///< the start of its standard output
};

void read_some(int fd, std::string& out) {
  char buffer[256];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0 || out.size() > 4096)
      return;
    out.append(buffer, static_cast<size_t>(n));
  }
}

/// Runs `argv` without a shell, its input /dev/null, its output caught, its errors where ours
/// go (the journal under systemd); killed when it has not ended within `wait_s` seconds.
Outcome run_program(std::vector<std::string> argv, int wait_s) {
  Outcome outcome;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
    return outcome;
  // What a program it started may still hold open must not keep us waiting for the end of it.
  ::fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
  pid_t pid = 0;
  int err = spawn_program(argv[0], argv, "", pipe_fds[1], &pid);
  ::close(pipe_fds[1]);
  if (err != 0) {
    ::close(pipe_fds[0]);
    return outcome;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_s);
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      outcome.exited = WIFEXITED(status);
      outcome.status = outcome.exited ? WEXITSTATUS(status) : -1;
      break;
    }
    if (r < 0 && errno != EINTR)
      break;  // reaped elsewhere: its answer is unknown
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  read_some(pipe_fds[0], outcome.out);
  ::close(pipe_fds[0]);
  return outcome;
}

bool is_executable(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path, X_OK) == 0;
}

}  // namespace

bool SystemdPower::power_off() {
  if (systemctl_.empty())
    return false;
  Outcome asked = run_program({systemctl_, "--no-ask-password", "poweroff"}, wait_s_);
  if (asked.exited && asked.status == 0)
    return true;
  // A poweroff that somebody else started (the shutdown program, as a rule) refuses a second
  // one as "already in progress": the machine is going down all the same.
  Outcome state = run_program({systemctl_, "is-system-running"}, wait_s_);
  return state.out == "stopping\n" || state.out == "stopping";
}

void SystemdPower::sync() {
  ::sync();
}

int SystemdPower::restart() {
  ::sync();
  ::reboot(RB_AUTOBOOT);
  return errno;
}

std::string find_systemctl() {
  for (const char* path : {"/usr/bin/systemctl", "/bin/systemctl"}) {
    if (is_executable(path))
      return path;
  }
  return "";
}

MachinePower& machine_power() {
  Session& session = state().session;
  if (session.machine_power)
    return *session.machine_power;
  if (!session.systemd)
    session.systemd = std::make_unique<SystemdPower>(find_systemctl());
  return *session.systemd;
}

void use_machine_power(MachinePower* power) {
  state().session.machine_power = power;
}

}  // namespace host
