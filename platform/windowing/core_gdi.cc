// Painting: invalid areas, WM_PAINT, device contexts, scrolling and text drawn onto the screen
// driver (the main window's client area).
#include <algorithm>

#include "platform/win.h"
#include "platform/windowing/core.h"

namespace windowing {
namespace {

constexpr HDC kFirstDc = 0x0800;
constexpr size_t kMaxDcs = 64;
constexpr COLORREF kInvalidColor = 0xFFFFFFFF;

RECT united(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

}  // namespace

void Core::invalidate(Window& w, const RECT* rect, bool erase) {
  // A hidden or minimized window is painted whole, with erasing, when it is shown or restored:
  // what is made invalid before that changes nothing.
  if (!w.visible || w.iconic)
    return;
  if (!w.invalid) {
    w.invalid_all = false;
    if (std::find(dirty.begin(), dirty.end(), w.handle) == dirty.end())
      dirty.push_back(w.handle);
  }
  // The whole area is taken as it will be when painted; a part is added to what is invalid.
  if (!rect)
    w.invalid_all = true;
  else if (!w.invalid)
    w.invalid_rect = *rect;
  else if (!w.invalid_all)
    w.invalid_rect = united(w.invalid_rect, *rect);
  w.invalid = true;
  w.erase = w.erase || erase;
}

void Core::validate(Window& w) {
  w.invalid = false;
  w.invalid_all = false;
  w.erase = false;
}

HWND Core::window_to_paint() {
  for (size_t i = 0; i < dirty.size();) {
    Window* w = window(dirty[i]);
    if (!w || !w->invalid || w->kind == WindowKind::Other || w->kind == WindowKind::Control) {
      if (w)
        w->invalid = false;
      dirty[i] = dirty.back();
      dirty.pop_back();
      continue;
    }
    if (w->visible && !w->iconic)
      return w->handle;
    ++i;
  }
  return 0;
}

void Core::resize_screen() {
  Window* w = main_window();
  if (!w || w->iconic)
    return;
  RECT client = client_rect(*w);
  drivers.screen->resize(client.right, client.bottom);
}

void Core::draw_text(const DeviceContext& dc, int x, int y, const char* text, int count) {
  Window* w = window(dc.hwnd);
  if (!w || !is_main(dc.hwnd))
    return;
  if ((!w->visible || w->iconic) && !drivers.screen->keeps_hidden_drawing())
    return;
  drivers.screen->set_colours(dc.text_color, dc.bk_color);
  drivers.screen->draw_text(x + dc.org_x, y + dc.org_y, text, count,
                            dc.clipped ? &dc.clip : nullptr);
}

}  // namespace windowing

using windowing::Core;
using windowing::Window;

namespace {

windowing::DeviceContext* context(Core* pc, HDC hdc) {
  if (!pc || hdc < windowing::kFirstDc)
    return nullptr;
  size_t index = hdc - windowing::kFirstDc;
  if (index >= pc->dcs.size() || !pc->dcs[index].in_use)
    return nullptr;
  return &pc->dcs[index];
}

HDC open_context(Core* pc, HWND hwnd) {
  size_t index = 0;
  while (index < pc->dcs.size() && pc->dcs[index].in_use) ++index;
  if (index >= windowing::kMaxDcs)
    return 0;
  if (index == pc->dcs.size())
    pc->dcs.emplace_back();
  windowing::DeviceContext& dc = pc->dcs[index];
  dc = windowing::DeviceContext{};
  dc.in_use = true;
  dc.hwnd = hwnd;
  return static_cast<HDC>(windowing::kFirstDc + index);
}

/// Sets one colour of a device context and gives the one it had, or an invalid colour when
/// there is no such context.
COLORREF set_color(HDC hdc, COLORREF windowing::DeviceContext::*slot, COLORREF color) {
  windowing::DeviceContext* dc = context(windowing::active(), hdc);
  if (!dc)
    return windowing::kInvalidColor;
  COLORREF before = dc->*slot;
  dc->*slot = color;
  return before;
}

}  // namespace

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  Core* pc = windowing::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  if (!w || !ps)
    return 0;
  RECT area = w->invalid && !w->invalid_all ? w->invalid_rect : pc->client_rect(*w);
  if (w->invalid && w->erase && pc->is_main(hwnd))
    pc->drivers.screen->erase(area);
  pc->validate(*w);
  HDC hdc = open_context(pc, hwnd);
  if (windowing::DeviceContext* dc = context(pc, hdc)) {
    dc->clipped = true;
    dc->clip = area;
  }
  ps->hdc = hdc;
  ps->fErase = FALSE;
  ps->rcPaint = area;
  return hdc;
}

void EndPaint(HWND, const PAINTSTRUCT* ps) {
  Core* pc = windowing::active();
  if (!ps)
    return;
  if (windowing::DeviceContext* dc = context(pc, ps->hdc))
    dc->in_use = false;
}

void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  Core* pc = windowing::active();
  if (Window* w = pc ? pc->window(hwnd) : nullptr)
    pc->invalidate(*w, rect, erase != 0);
}

void UpdateWindow(HWND hwnd) {
  Core* pc = windowing::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  if (!w || !w->invalid || !w->visible || w->iconic || w->kind != windowing::WindowKind::Program)
    return;
  MSG paint;
  paint.hwnd = hwnd;
  paint.message = WM_PAINT;
  DispatchMessage(&paint);
}

void ScrollWindow(HWND hwnd, int dx, int dy, const RECT*, const RECT*) {
  Core* pc = windowing::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  // Nothing of a hidden or minimized window is on the screen to move (nor made invalid, see
  // Core::invalidate). The log's replay at start scrolls the window, not shown yet, once for
  // every line.
  if (!w || !w->visible || w->iconic)
    return;
  RECT client = pc->client_rect(*w);
  if (pc->is_main(hwnd))
    pc->drivers.screen->scroll(dx, dy);
  // The part uncovered by the move is repainted. The screen left it blank as it moved the rest,
  // so nothing is erased: the invalid part is one rectangle round all the strips, and erasing
  // it whole would wipe what the moves brought into it.
  if (dy < 0) {
    RECT r{0, std::max(0, client.bottom + dy), client.right, client.bottom};
    pc->invalidate(*w, &r, false);
  } else if (dy > 0) {
    RECT r{0, 0, client.right, std::min(dy, client.bottom)};
    pc->invalidate(*w, &r, false);
  }
  if (dx < 0) {
    RECT r{std::max(0, client.right + dx), 0, client.right, client.bottom};
    pc->invalidate(*w, &r, false);
  } else if (dx > 0) {
    RECT r{0, 0, std::min(dx, client.right), client.bottom};
    pc->invalidate(*w, &r, false);
  }
}

void SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL) {
  Core* pc = windowing::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  if (!w || (bar != SB_HORZ && bar != SB_VERT))
    return;
  w->scroll_min[bar] = min;
  w->scroll_max[bar] = std::max(min, max);
  w->scroll_pos[bar] = std::clamp(w->scroll_pos[bar], min, w->scroll_max[bar]);
  pc->drivers.screen->scroll_bar_changed(*w, bar);
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL) {
  Core* pc = windowing::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  if (!w || (bar != SB_HORZ && bar != SB_VERT))
    return 0;
  int before = w->scroll_pos[bar];
  w->scroll_pos[bar] = std::clamp(pos, w->scroll_min[bar], w->scroll_max[bar]);
  // A hidden window's bars are shown as they are when it is shown: the log's replay at start
  // moves them once for every line.
  if (w->visible)
    pc->drivers.screen->scroll_bar_changed(*w, bar);
  return before;
}

int GetScrollPos(HWND hwnd, int bar) {
  Core* pc = windowing::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  if (!w || (bar != SB_HORZ && bar != SB_VERT))
    return 0;
  return w->scroll_pos[bar];
}

HDC GetDC(HWND hwnd) {
  Core* pc = windowing::active();
  if (!pc || (hwnd && !pc->window(hwnd)))
    return 0;
  return open_context(pc, hwnd);
}

int ReleaseDC(HWND, HDC hdc) {
  windowing::DeviceContext* dc = context(windowing::active(), hdc);
  if (!dc)
    return 0;
  dc->in_use = false;
  return 1;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  return set_color(hdc, &windowing::DeviceContext::text_color, color);
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  return set_color(hdc, &windowing::DeviceContext::bk_color, color);
}

DWORD SetViewportOrg(HDC hdc, int x, int y) {
  windowing::DeviceContext* dc = context(windowing::active(), hdc);
  if (!dc)
    return 0;
  DWORD before =
      static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(dc->org_x), static_cast<WORD>(dc->org_y)));
  dc->org_x = x;
  dc->org_y = y;
  return before;
}

BOOL TextOut(HDC hdc, int x, int y, const char* text, int count) {
  Core* pc = windowing::active();
  windowing::DeviceContext* dc = context(pc, hdc);
  if (!dc || !text || count < 0)
    return FALSE;
  if (pc->tracing_detail())
    pc->emit("textout " + std::to_string(x + dc->org_x) + " " + std::to_string(y + dc->org_y) +
                 " " + windowing::quoted(std::string_view(text, static_cast<size_t>(count))),
             true);
  pc->draw_text(*dc, x, y, text, count);
  return TRUE;
}

DWORD GetTextExtent(HDC hdc, const char*, int count) {
  Core* pc = windowing::active();
  if (!context(pc, hdc))
    return 0;
  long width = static_cast<long>(std::max(count, 0)) * pc->metrics().font_width;
  WORD w = static_cast<WORD>(std::min(width, 0xFFFFL));
  return static_cast<DWORD>(MAKELPARAM(w, static_cast<WORD>(pc->metrics().font_height)));
}
