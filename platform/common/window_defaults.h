// What a window gets when its procedure passes a message on, alike on both backends; the
// system colours that GetSysColor gives are defined beside it.
#pragma once

#include "platform/win.h"

namespace window_defaults {

/// The default handling of `msg` for `hwnd`: WM_CLOSE destroys the window, WM_QUERYENDSESSION
/// agrees to end the session, WM_PAINT validates the window; every other message gets 0.
LRESULT reply(HWND hwnd, UINT msg);

}  // namespace window_defaults
