// The host's GDI: device contexts, painting, scrolling and text over the screen, and a record
// of the text each window's client area shows (what the host's tests read back).
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "platform/host/host_hook.h"
#include "platform/host/host_screen.h"
#include "platform/host/host_state.h"
#include "platform/host/host_window.h"

namespace host {
namespace {

DeviceContext* find_dc(HDC hdc) {
  auto it = state().contexts.find(hdc);
  return it == state().contexts.end() ? nullptr : &it->second;
}

/// Sets one colour of a device context (its red, green and blue bytes) and gives the one it
/// had, or 0 when there is no such context.
COLORREF set_color(HDC hdc, COLORREF DeviceContext::*slot, COLORREF color) {
  DeviceContext* dc = find_dc(hdc);
  if (!dc)
    return 0;
  COLORREF old = dc->*slot;
  dc->*slot = color & 0xFFFFFF;
  return old;
}

HDC make_dc(HWND hwnd) {
  do {
    state().next_dc = static_cast<HDC>(state().next_dc + 1);
    if (state().next_dc == 0)
      state().next_dc = 0x40;
  } while (state().contexts.count(state().next_dc));
  state().contexts[state().next_dc] = DeviceContext{hwnd};
  return state().next_dc;
}

TextMetrics cell() {
  return screen().measure("A", 1);
}

void record_text(HWND hwnd, int x, int y, const char* text, int count) {
  TextMetrics c = cell();
  if (c.width <= 0 || c.height <= 0)
    return;
  TextRows& text_rows = state().shown_text[hwnd];
  auto& rows = text_rows.rows;
  const int key = y - text_rows.shift;
  // The new text's cells are filled first, so any row it overlaps loses what lay beneath.
  for (auto it = rows.upper_bound(key - c.height); it != rows.end() && it->first < key + c.height;)
    it = it->first != key ? rows.erase(it) : std::next(it);
  std::string& row = rows[key];
  int first = x >= 0 ? x / c.width : 0;
  int skip = x >= 0 ? 0 : (-x + c.width - 1) / c.width;
  for (int i = skip; i < count; ++i) {
    size_t col = static_cast<size_t>(first + i - skip);
    if (row.size() <= col)
      row.resize(col + 1, ' ');
    char ch = text[i];
    row[col] = (ch == '\0') ? ' ' : ch;
  }
}

/// Moves the recorded text with the client area's contents; what leaves the area is gone.
void shift_text(const Window& w, int dx, int dy) {
  TextMetrics c = cell();
  TextRows& text_rows = state().shown_text[w.handle];
  auto& rows = text_rows.rows;
  int cols = c.width > 0 ? dx / c.width : 0;
  if (cols != 0) {
    for (auto& [key, row] : rows) {
      if (cols > 0)
        row.insert(0, static_cast<size_t>(cols), ' ');
      else
        row.erase(0, std::min(row.size(), static_cast<size_t>(-cols)));
    }
  }
  text_rows.shift += dy;
  int cw = 0, ch = 0;
  screen().client_size(w, &cw, &ch);
  rows.erase(rows.begin(), rows.upper_bound(-c.height - text_rows.shift));
  rows.erase(rows.lower_bound(ch - text_rows.shift), rows.end());
}

COLORREF window_colour() {
  return GetSysColor(COLOR_WINDOW);
}

}  // namespace

std::string client_text(HWND hwnd) {
  Window* w = find_window(hwnd);
  if (!w)
    return "";
  int cw = 0, ch = 0;
  screen().client_size(*w, &cw, &ch);
  TextMetrics c = cell();
  std::string out;
  const TextRows& text_rows = state().shown_text[hwnd];
  for (const auto& [key, row] : text_rows.rows) {
    const int y = key + text_rows.shift;
    if (y + c.height <= 0 || y >= ch)
      continue;
    std::string r = row.substr(0, c.width > 0 ? static_cast<size_t>(cw / c.width) : 0);
    while (!r.empty() && r.back() == ' ') r.pop_back();
    out += r;
    out += '\n';
  }
  return out;
}

void forget_text(HWND hwnd) {
  state().shown_text.erase(hwnd);
}

}  // namespace host

using host::find_window;
using host::Window;

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  Window* w = find_window(hwnd);
  if (!w || !ps)
    return 0;
  int cw = 0, ch = 0;
  host::screen().client_size(*w, &cw, &ch);
  ps->fErase = w->erase ? TRUE : FALSE;
  ps->rcPaint = RECT{0, 0, cw, ch};
  if (w->erase) {
    host::screen().erase(hwnd, host::window_colour());
    host::state().shown_text.erase(hwnd);
  }
  w->invalid = false;
  w->erase = false;
  w->painting = true;
  ps->hdc = host::make_dc(hwnd);
  return ps->hdc;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (Window* w = find_window(hwnd))
    w->painting = false;
  if (ps)
    host::state().contexts.erase(ps->hdc);
}

void InvalidateRect(HWND hwnd, const RECT*, BOOL erase) {
  Window* w = find_window(hwnd);
  if (!w)
    return;
  w->invalid = true;
  if (erase)
    w->erase = true;
}

void UpdateWindow(HWND hwnd) {
  Window* w = find_window(hwnd);
  if (!w || !w->invalid || !w->visible || w->iconic)
    return;
  host::deliver(hwnd, WM_PAINT, 0, 0);
  // A window procedure that does not paint must not be asked again and again.
  w = find_window(hwnd);
  if (w)
    w->invalid = false;
}

void ScrollWindow(HWND hwnd, int dx, int dy, const RECT*, const RECT*) {
  Window* w = find_window(hwnd);
  if (!w || (dx == 0 && dy == 0))
    return;
  if (!w->visible || w->iconic) {
    // Nothing of a hidden window is on the screen to move: it is painted whole once shown.
    // The log's replay at start scrolls the window, not shown yet, once for every line.
    if (!host::state().shown_text.empty())
      host::state().shown_text.erase(hwnd);
    w->invalid = true;
    w->erase = true;
    return;
  }
  host::screen().scroll(hwnd, dx, dy, host::window_colour());
  host::shift_text(*w, dx, dy);
  w->invalid = true;
}

void SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL) {
  Window* w = find_window(hwnd);
  if (!w || (bar != SB_HORZ && bar != SB_VERT))
    return;
  host::ScrollBar& b = bar == SB_HORZ ? w->hbar : w->vbar;
  b.min = min;
  b.max = std::max(min, max);
  b.pos = std::clamp(b.pos, b.min, b.max);
  host::screen().scroll_bar_changed(*w, bar);
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL) {
  Window* w = find_window(hwnd);
  if (!w || (bar != SB_HORZ && bar != SB_VERT))
    return 0;
  host::ScrollBar& b = bar == SB_HORZ ? w->hbar : w->vbar;
  int old = b.pos;
  b.pos = std::clamp(pos, b.min, b.max);
  if (w->visible)  // a hidden window's bars are shown as they are when it is shown
    host::screen().scroll_bar_changed(*w, bar);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  Window* w = find_window(hwnd);
  if (!w || (bar != SB_HORZ && bar != SB_VERT))
    return 0;
  return bar == SB_HORZ ? w->hbar.pos : w->vbar.pos;
}

HDC GetDC(HWND hwnd) {
  if (!find_window(hwnd))
    return 0;
  return host::make_dc(hwnd);
}

int ReleaseDC(HWND, HDC hdc) {
  return host::state().contexts.erase(hdc) ? 1 : 0;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  return host::set_color(hdc, &host::DeviceContext::text, color);
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  return host::set_color(hdc, &host::DeviceContext::background, color);
}

DWORD SetViewportOrg(HDC hdc, int x, int y) {
  host::DeviceContext* dc = host::find_dc(hdc);
  if (!dc)
    return 0;
  DWORD old =
      static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(dc->org_x), static_cast<WORD>(dc->org_y)));
  dc->org_x = x;
  dc->org_y = y;
  return old;
}

BOOL TextOut(HDC hdc, int x, int y, const char* text, int count) {
  host::DeviceContext* dc = host::find_dc(hdc);
  if (!dc || !text || count < 0)
    return FALSE;
  Window* w = find_window(dc->hwnd);
  if (!w)
    return FALSE;
  int dx = x + dc->org_x, dy = y + dc->org_y;
  if (count > 0) {
    host::screen().text_out(dc->hwnd, dx, dy, text, count, dc->text, dc->background);
    host::record_text(dc->hwnd, dx, dy, text, count);
  }
  return TRUE;
}

DWORD GetTextExtent(HDC hdc, const char* text, int count) {
  if (!host::find_dc(hdc) || !text || count < 0)
    return 0;
  host::TextMetrics m = host::screen().measure(text, count);
  return static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(m.width), static_cast<WORD>(m.height)));
}
