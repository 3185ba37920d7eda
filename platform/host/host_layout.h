// Where a top-level window's menu bar, scroll bars and client area lie inside its frame.
#pragma once

#include "platform/host/host_window.h"

namespace host {

constexpr int kScrollBarSize = 16;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

struct Layout {
  RECT menu_bar;  ///< empty without a menu
  RECT client;
  RECT hbar;  ///< empty without WS_HSCROLL
  RECT vbar;  ///< empty without WS_VSCROLL
};

/// The parts of a frame of `width` by `height` pixels, relative to its top left corner.
Layout layout(const Window& w, int width, int height, int menu_height);

}  // namespace host
