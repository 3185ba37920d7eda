// Painting and text of win.h over Windows' own GDI, in the system's fixed-pitch font.
#include "platform/win.h"
#include "platform/win32/win32_state.h"
#include "platform/win32/win32_user.h"

namespace native = win32::native;

namespace {

// Gives the handle behind the program's number for a device context; callers test it for null
// before drawing.
native::Handle native_dc(HDC hdc) {
  return win32::dc_table().native(hdc);
}

// The paint records of the paints under way, by their device context (in the backend's state).
native::Paint (&paints)[8] = win32::state().paints;
HWND (&painting)[8] = win32::state().painting;

}  // namespace

// Takes the first free slot and keeps the native record there until EndPaint. Returns 0, with `ps`
// untouched, for a missing window, a null `ps`, a refused native call or eight slots in use.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  native::Handle window = win32::native_window(hwnd);
  if (!window || !ps)
    return 0;
  for (int i = 0; i < 8; ++i) {
    if (painting[i] != 0)
      continue;
    native::Paint& paint = paints[i];
    paint = native::Paint{};
    if (!native::begin_paint(window, &paint))
      return 0;
    native::select_system_font(paint.dc);
    // Claimed only after the native call has succeeded, so a failure leaves the slot free.
    painting[i] = hwnd;
    ps->hdc = win32::dc_table().number(paint.dc);
    ps->fErase = paint.erase;
    ps->rcPaint = RECT{paint.area.left, paint.area.top, paint.area.right, paint.area.bottom};
    return ps->hdc;
  }
  return 0;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps)
    return;
  for (int i = 0; i < 8; ++i) {
    // Both window and context must match, which tells apart two paints under way on the same
    // window.
    if (painting[i] == hwnd && win32::dc_table().native(ps->hdc) == paints[i].dc) {
      native::Handle window = win32::native_window(hwnd);
      // If the window has gone, the native call is skipped, but the number and the slot are still
      // given up.
      if (window)
        native::end_paint(window, &paints[i]);
      win32::dc_table().forget(ps->hdc);
      painting[i] = 0;
      return;
    }
  }
}

void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  native::Handle window = win32::native_window(hwnd);
  if (!window)
    return;
  native::Rect r;
  if (rect)
    r = native::Rect{rect->left, rect->top, rect->right, rect->bottom};
  // A null rectangle stays null, which Windows takes as the whole client area.
  native::invalidate(window, rect ? &r : nullptr, erase != 0);
}

void UpdateWindow(HWND hwnd) {
  if (native::Handle window = win32::native_window(hwnd))
    native::update(window);
}

void ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  native::Handle window = win32::native_window(hwnd);
  if (!window)
    return;
  native::Rect s, c;
  if (scroll)
    s = native::Rect{scroll->left, scroll->top, scroll->right, scroll->bottom};
  if (clip)
    c = native::Rect{clip->left, clip->top, clip->right, clip->bottom};
  // The two rectangles are optional independently of each other; each one left out is passed on as
  // null.
  native::scroll_window(window, dx, dy, scroll ? &s : nullptr, clip ? &c : nullptr);
}

void SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
  if (native::Handle window = win32::native_window(hwnd))
    native::set_scroll_range(window, bar, min, max, redraw != 0);
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  native::Handle window = win32::native_window(hwnd);
  // The 0 for a missing window cannot be told from a real position of 0.
  return window ? native::set_scroll_pos(window, bar, pos, redraw != 0) : 0;
}

int GetScrollPos(HWND hwnd, int bar) {
  native::Handle window = win32::native_window(hwnd);
  return window ? native::get_scroll_pos(window, bar) : 0;
}

HDC GetDC(HWND hwnd) {
  native::Handle window = win32::native_window(hwnd);
  if (!window)
    return 0;
  native::Handle dc = native::get_dc(window);
  if (!dc)
    return 0;
  // The same font as in BeginPaint, so text measured through this context matches text painted
  // there.
  native::select_system_font(dc);
  HDC number = win32::dc_table().number(dc);
  // Without a number the program could never release the context, so it is given back here.
  if (number == 0)
    native::release_dc(window, dc);
  return number;
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  // The handle is fetched before the number is forgotten, since the native release still needs it.
  native::Handle dc = native_dc(hdc);
  if (!dc)
    return 0;
  win32::dc_table().forget(hdc);
  return native::release_dc(win32::native_window(hwnd), dc);
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  native::Handle dc = native_dc(hdc);
  // A result of 0 may mean failure or that the previous colour was black.
  return dc ? native::set_text_color(dc, color) : 0;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  native::Handle dc = native_dc(hdc);
  return dc ? native::set_bk_color(dc, color) : 0;
}

DWORD SetViewportOrg(HDC hdc, int x, int y) {
  native::Handle dc = native_dc(hdc);
  int old_x = 0, old_y = 0;
  if (!dc || !native::set_viewport_org(dc, x, y, &old_x, &old_y))
    return 0;
  // The previous origin, x in the low word and y in the high one, each cut to 16 bits: (-8, 16)
  // gives 0x0010FFF8. A previous origin of (0, 0) looks the same as failure.
  return static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(old_x), static_cast<WORD>(old_y)));
}

BOOL TextOut(HDC hdc, int x, int y, const char* text, int count) {
  native::Handle dc = native_dc(hdc);
  // A count of 0 is passed on; a negative one is refused before Windows sees it.
  return dc && text && count >= 0 && native::text_out(dc, x, y, text, count);
}

DWORD GetTextExtent(HDC hdc, const char* text, int count) {
  native::Handle dc = native_dc(hdc);
  int w = 0, h = 0;
  if (!dc || !text || count < 0 || !native::text_extent(dc, text, count, &w, &h))
    return 0;
  // Width in the low word, height in the high one: 40 by 16 gives 0x00100028. A width beyond 65535
  // wraps, so 65546 comes back as 10.
  return static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(w), static_cast<WORD>(h)));
}
