// The X11 drivers from their module, loaded only when a window is to be shown, so that a
// headless run never maps the toolkit and the X libraries.
#include <string>

#include "platform/host/host_journal.h"
#include "platform/host/host_module.h"
#include "platform/host/host_x11.h"

namespace host {

X11Drivers open_x11_drivers() {
  std::string why;
  auto entry = reinterpret_cast<void (*)(X11Drivers*)>(module_entry(kX11Module, kX11Entry, &why));
  if (entry == nullptr) {
    say(why + ": the monitor runs without its window");
    return {};
  }
  X11Drivers drivers;
  entry(&drivers);
  return drivers;
}

}  // namespace host
