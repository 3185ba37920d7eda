// The test hook as the installed programs have it: it never acts, whatever the environment
// says. The programs that the host's tests start link host_hook.cc in its place.
#include "platform/host/host_hook.h"

namespace host {

void hook_start() {}

bool hook_active() {
  return false;
}

void hook_poll() {}

}  // namespace host
