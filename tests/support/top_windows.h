// The top-level windows EnumWindows lists, in its order, for the tests of a backend.
#pragma once

#include <vector>

#include "platform/win.h"

namespace support {

inline std::vector<HWND>& listed_windows() {
  static std::vector<HWND> listed;
  return listed;
}

inline BOOL list_window(HWND hwnd, LPARAM) {
  listed_windows().push_back(hwnd);
  return TRUE;
}

/// Every top-level window, as EnumWindows hands them out.
inline std::vector<HWND> top_windows() {
  listed_windows().clear();
  EnumWindows(&list_window, 0);
  return listed_windows();
}

}  // namespace support
