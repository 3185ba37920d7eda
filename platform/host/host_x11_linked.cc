// The X11 drivers built into the program itself.
#include "platform/host/host_x11.h"

namespace host {

X11Drivers open_x11_drivers() {
  return make_x11_drivers();
}

}  // namespace host
