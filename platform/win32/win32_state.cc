// Windows' state for the run.
#include "platform/win32/win32_state.h"

namespace win32 {

State& state() {
  static State* s = new State;  // never destroyed: a window may still be painted at the exit
  return *s;
}

}  // namespace win32
