// The connection's range of resource ids, which only Xlib's internal header names (kept apart
// from the window types of the platform, which that header would clash with).
#include "platform/host/host_x11_clients.h"

#include <X11/Xlibint.h>

namespace host {

XID x11_resource_mask(Display* dpy) {
  return dpy->resource_mask;
}

XID x11_own_client(Display* dpy) {
  return dpy->resource_base & ~dpy->resource_mask;
}

}  // namespace host
