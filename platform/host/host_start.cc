// The host's start-up: the screen, the hook, and nothing that a part could notice.
#include <signal.h>

#include <csignal>

#include "platform/host/host.h"
#include "platform/host/host_hook.h"
#include "platform/host/host_screen.h"

namespace host {
namespace {

volatile std::sig_atomic_t end_asked = 0;

void on_end_signal(int) {
  end_asked = 1;
}

}  // namespace

bool take_end_request() {
  if (!end_asked)
    return false;
  end_asked = 0;
  return true;
}

bool start(const StartOptions& options) {
  // A shutdown program that ends before it is reaped must not stop us; a closed pipe on
  // standard error neither.
  std::signal(SIGPIPE, SIG_IGN);
  // A service manager's stop, a hang-up or Ctrl-C close the windows as a user would, so
  // that the monitor's stop sequence runs.
  struct sigaction end {};
  end.sa_handler = on_end_signal;
  sigemptyset(&end.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &end, nullptr);
  hook_start();
  if (!options.headless) {
    if (auto x11 = make_x11_screen()) {
      set_screen(std::move(x11));
      return true;
    }
  }
  set_screen(make_headless_screen());
  return false;
}

}  // namespace host
