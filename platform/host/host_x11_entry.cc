// What the X11 module hands out: its one entry, looked up by name when it is loaded.
#include "platform/host/host_x11.h"

namespace host {

extern "C" void vantrel_x11_drivers(X11Drivers* out) {
  *out = make_x11_drivers();
}

}  // namespace host
