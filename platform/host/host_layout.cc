// The frame layout: the menu bar on top, the scroll bars along the right and bottom edges.
#include "platform/host/host_layout.h"

#include <algorithm>

namespace host {

Layout layout(const Window& w, int width, int height, int menu_height) {
  Layout l;
  int top = w.menu ? menu_height : 0;
  int right = (w.style & WS_VSCROLL) ? kScrollBarSize : 0;
  int bottom = (w.style & WS_HSCROLL) ? kScrollBarSize : 0;
  int client_w = std::max(0, width - right);
  int client_h = std::max(0, height - top - bottom);
  if (top)
    l.menu_bar = {0, 0, width, top};
  l.client = {0, top, client_w, top + client_h};
  if (right)
    l.vbar = {client_w, top, width, top + client_h};
  if (bottom)
    l.hbar = {0, top + client_h, client_w, height};
  return l;
}

}  // namespace host
