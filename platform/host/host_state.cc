// The host's one state object.
#include "platform/host/host_state.h"

namespace host {

State& state() {
  static State s;
  return s;
}

}  // namespace host
