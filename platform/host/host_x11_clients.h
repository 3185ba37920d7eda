// Which X client made a window: the part of a resource id above the server's client mask.
#pragma once

#include <X11/Xlib.h>

namespace host {

/// The bits of a resource id that a client chooses; the rest names the client.
XID x11_resource_mask(Display* dpy);
/// The client part of the ids that this connection makes.
XID x11_own_client(Display* dpy);

}  // namespace host
