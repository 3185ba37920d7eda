// The core that the USER and GDI functions act on.
#include "platform/windowing/core.h"

namespace windowing {
namespace {

Core*& active_core() {
  static Core* core = nullptr;
  return core;
}

}  // namespace

Core* active() {
  return active_core();
}

void activate(Core* core) {
  active_core() = core;
}

}  // namespace windowing
