// The one wait registered to run before the system is left.
#include "platform/host/host_leaving.h"

namespace host {
namespace {

std::function<void()>& registered() {
  static std::function<void()> wait;
  return wait;
}

}  // namespace

void before_leaving(std::function<void()> wait) {
  registered() = std::move(wait);
}

void run_before_leaving() {
  if (registered())
    registered()();
}

}  // namespace host
