// The X11 screen and, once it is open, the desktop on the toolkit's display.
#include "platform/host/host_x11.h"

namespace host {

X11Drivers make_x11_drivers() {
  X11Drivers drivers;
  drivers.screen = make_x11_screen();
  // The other programs' windows, on the same display; ours are told apart by the connection.
  if (drivers.screen)
    drivers.desktop = make_x11_desktop(nullptr, {toolkit_display()});
  return drivers;
}

}  // namespace host
