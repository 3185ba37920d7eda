// The signals the host's message loop answers, turned into a readable descriptor so that the
// loop can sleep until the next timer and still wake at once for a stop or an ended child.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/host/host.h"
#include "platform/host/host_events.h"
#include "platform/host/host_shell.h"

namespace host {
namespace {

volatile std::sig_atomic_t end_asked = 0;
int wake_pipe[2] = {-1, -1};

/// Only async-signal-safe calls: a byte into the pipe, which is never read here. A full pipe
/// already wakes the loop, so a write that fails loses nothing.
void wake_loop() {
  if (wake_pipe[1] < 0)
    return;
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] ssize_t n = ::write(wake_pipe[1], &byte, 1);
  errno = saved;
}

void on_end_signal(int) {
  end_asked = 1;
  wake_loop();
}

void on_child_ended(int) {
  wake_loop();
}

void drain_wake_pipe() {
  char bytes[64];
  while (::read(wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
  // The loop reaps children and looks at the stop request on every round; reaping here as
  // well keeps a child from waiting as a zombie while the loop stays inside a modal box.
  reap_children();
}

bool make_wake_pipe() {
  if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) == 0)
    return true;
  wake_pipe[0] = wake_pipe[1] = -1;
  return false;
}

}  // namespace

bool take_end_request() {
  if (!end_asked)
    return false;
  end_asked = 0;
  return true;
}

void watch_signals() {
  if (wake_pipe[0] < 0 && make_wake_pipe())
    watch_fd(wake_pipe[0], FdWait::readable, drain_wake_pipe);
  // A service manager's stop, a hang-up or Ctrl-C close the windows as a user would, so
  // that the monitor's stop sequence runs.
  struct sigaction end {};
  end.sa_handler = on_end_signal;
  sigemptyset(&end.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &end, nullptr);
  // An ended shutdown program wakes the loop to be reaped; calls that are under way when it
  // ends carry on.
  struct sigaction child {};
  child.sa_handler = on_child_ended;
  child.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigemptyset(&child.sa_mask);
  sigaction(SIGCHLD, &child, nullptr);
}

}  // namespace host
