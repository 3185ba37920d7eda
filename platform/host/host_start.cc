// The host's start-up: the screen, the hook, and nothing that a part could notice.
#include <csignal>

#include "platform/host/host.h"
#include "platform/host/host_hook.h"
#include "platform/host/host_screen.h"

namespace host {

bool start(const StartOptions& options) {
  // A shutdown program that ends before it is reaped must not stop us; a closed pipe on
  // standard error neither.
  std::signal(SIGPIPE, SIG_IGN);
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
