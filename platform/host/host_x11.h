// The X11 window and desktop as one pair, built into the program or loaded from a module of
// their own (vantrel-x11.so) only when a window is to be shown: whichever the build chose.
#pragma once

#include <memory>

#include "platform/host/host_desktop.h"
#include "platform/host/host_screen.h"

namespace host {

/// The X11 screen and the desktop of the other programs on the same display.
struct X11Drivers {
  std::unique_ptr<Screen> screen;
  std::unique_ptr<Desktop> desktop;
};

/// Both drivers on DISPLAY; a null screen when no display can be opened.
X11Drivers make_x11_drivers();

/// The drivers from wherever this program has them; a null screen when the display cannot be
/// opened or the drivers cannot be had (said on standard error): the monitor then runs headless.
X11Drivers open_x11_drivers();

/// The module's one entry, which fills `out` with make_x11_drivers().
extern "C" void vantrel_x11_drivers(X11Drivers* out);
constexpr const char* kX11Entry = "vantrel_x11_drivers";
constexpr const char* kX11Module = "vantrel-x11.so";

}  // namespace host
