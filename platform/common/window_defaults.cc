// The default window procedure and the system colours, shared by both backends.
#include "platform/common/window_defaults.h"

namespace window_defaults {

LRESULT reply(HWND hwnd, UINT msg) {
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace window_defaults

DWORD GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW:
      return 0xFFFFFF;
    case COLOR_WINDOWTEXT:
      return 0x000000;
    default:
      return 0xC0C0C0;
  }
}
