// Painting on the simulated PC: invalid areas, WM_PAINT, device contexts, scrolling and the text
// model of the main window's client area (a character cell per font width and height).
#include <algorithm>

#include "platform/sim/sim_pc_impl.h"
#include "platform/win.h"

namespace sim {
namespace {

// Tracks which parts of windows need painting and keeps the main window's client area as a grid of
// characters. Invalidating a window puts it on the dirty list, window_to_paint picks one from
// there, and BeginPaint takes its area, validates it and opens a device context clipped to that
// area. Text drawn through a context is traced, and lands in the grid if it belongs to the main
// window. Contexts live in a table of slots whose index is part of the handle, so each one opened
// must be given back by EndPaint or ReleaseDC.
constexpr HDC kFirstDc = 0x0800;
constexpr size_t kMaxDcs = 64;
constexpr COLORREF kInvalidColor = 0xFFFFFFFF;

// Rounds down for negative values too, where plain division rounds towards zero: -1 over 16 gives
// -1, not 0. Without it, text just above or left of the client area would land in the first row or
// column. The divisor must be positive.
int floor_div(int a, int b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

RECT united(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

}  // namespace

// Areas add up to one bounding rectangle, which may cover parts nobody invalidated. A request to
// erase sticks until the window is validated, even if later calls do not ask for it.
void SimPC::Impl::invalidate(Window& w, const RECT* rect, bool erase) {
  RECT client = client_rect(w);
  RECT r = rect ? *rect : client;
  if (!w.invalid) {
    w.invalid_rect = r;
    // validate leaves the handle on the list, so a window invalidated again may still be there and
    // must not be added twice.
    if (std::find(dirty.begin(), dirty.end(), w.handle) == dirty.end())
      dirty.push_back(w.handle);
  } else {
    w.invalid_rect = united(w.invalid_rect, r);
  }
  w.invalid = true;
  w.erase = w.erase || erase;
}

void SimPC::Impl::validate(Window& w) {
  w.invalid = false;
  w.erase = false;
}

// Also tidies the dirty list: windows that are gone, valid or not painted by the program are
// dropped. Hidden and iconic ones stay on it, still invalid, until they can be painted.
HWND SimPC::Impl::window_to_paint() {
  for (size_t i = 0; i < dirty.size();) {
    Window* w = window(dirty[i]);
    if (!w || !w->invalid || w->kind == WindowKind::Other || w->kind == WindowKind::Control) {
      if (w)
        w->invalid = false;
      // The last entry fills the gap, so the index does not advance and that entry is examined
      // next.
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

void SimPC::Impl::resize_grid() {
  Window* w = main_window();
  if (!w || w->iconic)
    return;
  RECT client = client_rect(*w);
  // Rounded up, so a partly visible cell counts: a height of 100 with a font height of 16 gives 7
  // rows. Text already in the grid stays where it is, and new cells are blank.
  size_t rows =
      static_cast<size_t>((client.bottom + metrics.font_height - 1) / metrics.font_height);
  size_t cols = static_cast<size_t>((client.right + metrics.font_width - 1) / metrics.font_width);
  grid.resize(rows);
  for (std::string& row : grid) row.resize(cols, ' ');
}

// Each cell the rectangle touches is cleared whole; right and bottom lie outside it. With a font
// height of 16, top 20 and bottom 33 clear rows 1 and 2.
void SimPC::Impl::clear_grid_rect(const RECT& r) {
  int fw = metrics.font_width, fh = metrics.font_height;
  for (int row = std::max(0, floor_div(r.top, fh)); row < static_cast<int>(grid.size()); ++row) {
    if (row * fh >= r.bottom)
      break;
    std::string& line = grid[static_cast<size_t>(row)];
    for (int col = std::max(0, floor_div(r.left, fw)); col < static_cast<int>(line.size()); ++col) {
      if (col * fw >= r.right)
        break;
      line[static_cast<size_t>(col)] = ' ';
    }
  }
}

void SimPC::Impl::draw_text(const DeviceContext& dc, int x, int y, const char* text, int count) {
  Window* w = window(dc.hwnd);
  if (!w || !is_main(dc.hwnd) || !w->visible || w->iconic)
    return;
  int fw = metrics.font_width, fh = metrics.font_height;
  // The caller's coordinates are relative to the viewport origin, while the clip and the grid are
  // in client coordinates.
  int px = x + dc.org_x, py = y + dc.org_y;
  if (dc.clipped && (py + fh <= dc.clip.top || py >= dc.clip.bottom))
    return;
  int row = floor_div(py, fh);
  if (row < 0 || row >= static_cast<int>(grid.size()))
    return;
  std::string& line = grid[static_cast<size_t>(row)];
  int first = floor_div(px, fw);
  for (int i = 0; i < count; ++i) {
    // One character fills one cell, starting at the cell that holds px. Characters left of column
    // 0 are skipped but still counted, so the rest keep their columns. A cell that overlaps the
    // clip only partly is written whole.
    int col = first + i;
    if (col < 0)
      continue;
    if (col >= static_cast<int>(line.size()))
      break;
    if (dc.clipped && ((col + 1) * fw <= dc.clip.left || col * fw >= dc.clip.right))
      continue;
    line[static_cast<size_t>(col)] = text[i];
  }
}

void SimPC::Impl::scroll_grid(int dx, int dy) {
  int rows = static_cast<int>(grid.size());
  // The grid moves by whole cells, and a shift smaller than a cell leaves it as it is. With a font
  // height of 16, dy = -32 gives -2: row 0 takes the text of row 2, and the last two rows become
  // blank.
  int shift_rows = dy / metrics.font_height;
  int shift_cols = dx / metrics.font_width;
  if (shift_rows == 0 && shift_cols == 0)
    return;
  std::vector<std::string> moved(grid.size());
  for (int r = 0; r < rows; ++r) {
    std::string& out = moved[static_cast<size_t>(r)];
    out.assign(grid[static_cast<size_t>(r)].size(), ' ');
    int from = r - shift_rows;
    if (from < 0 || from >= rows)
      continue;
    const std::string& in = grid[static_cast<size_t>(from)];
    for (int c = 0; c < static_cast<int>(out.size()); ++c) {
      int src = c - shift_cols;
      if (src >= 0 && src < static_cast<int>(in.size()))
        out[static_cast<size_t>(c)] = in[src];
    }
  }
  grid.swap(moved);
}

}  // namespace sim

using sim::SimPC;
using sim::Window;

namespace {

sim::DeviceContext* context(SimPC::Impl* pc, HDC hdc) {
  if (!pc || hdc < sim::kFirstDc)
    return nullptr;
  // The handle is the slot index plus the base. A released slot is refused, as is the 0 that a
  // failed open gives.
  size_t index = hdc - sim::kFirstDc;
  if (index >= pc->dcs.size() || !pc->dcs[index].in_use)
    return nullptr;
  return &pc->dcs[index];
}

HDC open_context(SimPC::Impl* pc, HWND hwnd) {
  // The lowest free slot is used again, so a released handle can come back for another window. The
  // slot is reset, lest colours, origin or clip carry over from its last use.
  size_t index = 0;
  while (index < pc->dcs.size() && pc->dcs[index].in_use) ++index;
  if (index >= sim::kMaxDcs)
    return 0;
  if (index == pc->dcs.size())
    pc->dcs.emplace_back();
  sim::DeviceContext& dc = pc->dcs[index];
  dc = sim::DeviceContext{};
  dc.in_use = true;
  dc.hwnd = hwnd;
  return static_cast<HDC>(sim::kFirstDc + index);
}

/// Sets one colour of a device context and gives the one it had, or an invalid colour when
/// there is no such context.
COLORREF set_color(HDC hdc, COLORREF sim::DeviceContext::*slot, COLORREF color) {
  sim::DeviceContext* dc = context(sim::active(), hdc);
  if (!dc)
    return sim::kInvalidColor;
  COLORREF before = dc->*slot;
  dc->*slot = color;
  return before;
}

}  // namespace

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  SimPC::Impl* pc = sim::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  if (!w || !ps)
    return 0;
  // The area is read and erased before validate clears the flags that describe it. A window with
  // nothing invalid gets its whole client area.
  RECT area = w->invalid ? w->invalid_rect : pc->client_rect(*w);
  if (w->invalid && w->erase && pc->is_main(hwnd))
    pc->clear_grid_rect(area);
  pc->validate(*w);
  HDC hdc = open_context(pc, hwnd);
  if (sim::DeviceContext* dc = context(pc, hdc)) {
    dc->clipped = true;
    dc->clip = area;
  }
  ps->hdc = hdc;
  ps->fErase = FALSE;
  ps->rcPaint = area;
  return hdc;
}

void EndPaint(HWND, const PAINTSTRUCT* ps) {
  SimPC::Impl* pc = sim::active();
  if (!ps)
    return;
  if (sim::DeviceContext* dc = context(pc, ps->hdc))
    dc->in_use = false;
}

void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  SimPC::Impl* pc = sim::active();
  if (Window* w = pc ? pc->window(hwnd) : nullptr)
    pc->invalidate(*w, rect, erase != 0);
}

void UpdateWindow(HWND hwnd) {
  SimPC::Impl* pc = sim::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  if (!w || !w->invalid || !w->visible || w->iconic || w->kind != sim::WindowKind::Program)
    return;
  // WM_PAINT goes straight to the window procedure, so the painting is done before this returns
  // instead of waiting for the message loop.
  MSG paint;
  paint.hwnd = hwnd;
  paint.message = WM_PAINT;
  DispatchMessage(&paint);
}

void ScrollWindow(HWND hwnd, int dx, int dy, const RECT*, const RECT*) {
  SimPC::Impl* pc = sim::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  if (!w)
    return;
  // Both rectangle arguments are ignored and the whole client area scrolls. With a height of 200,
  // dy = -32 invalidates the strip from 168 to 200. A move on both axes invalidates two strips,
  // which invalidate joins into one rectangle.
  RECT client = pc->client_rect(*w);
  if (pc->is_main(hwnd) && w->visible && !w->iconic)
    pc->scroll_grid(dx, dy);
  // The part uncovered by the move is repainted.
  if (dy < 0) {
    RECT r{0, std::max(0, client.bottom + dy), client.right, client.bottom};
    pc->invalidate(*w, &r, true);
  } else if (dy > 0) {
    RECT r{0, 0, client.right, std::min(dy, client.bottom)};
    pc->invalidate(*w, &r, true);
  }
  if (dx < 0) {
    RECT r{std::max(0, client.right + dx), 0, client.right, client.bottom};
    pc->invalidate(*w, &r, true);
  } else if (dx > 0) {
    RECT r{0, 0, std::min(dx, client.right), client.bottom};
    pc->invalidate(*w, &r, true);
  }
}

void SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL) {
  SimPC::Impl* pc = sim::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  if (!w || (bar != SB_HORZ && bar != SB_VERT))
    return;
  w->scroll_min[bar] = min;
  // A maximum below the minimum is raised to it, as std::clamp needs ordered bounds; the position
  // is then pulled into the new range.
  w->scroll_max[bar] = std::max(min, max);
  w->scroll_pos[bar] = std::clamp(w->scroll_pos[bar], min, w->scroll_max[bar]);
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL) {
  SimPC::Impl* pc = sim::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  if (!w || (bar != SB_HORZ && bar != SB_VERT))
    return 0;
  int before = w->scroll_pos[bar];
  w->scroll_pos[bar] = std::clamp(pos, w->scroll_min[bar], w->scroll_max[bar]);
  return before;
}

int GetScrollPos(HWND hwnd, int bar) {
  SimPC::Impl* pc = sim::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  if (!w || (bar != SB_HORZ && bar != SB_VERT))
    return 0;
  return w->scroll_pos[bar];
}

HDC GetDC(HWND hwnd) {
  SimPC::Impl* pc = sim::active();
  if (!pc || (hwnd && !pc->window(hwnd)))
    return 0;
  return open_context(pc, hwnd);
}

int ReleaseDC(HWND, HDC hdc) {
  sim::DeviceContext* dc = context(sim::active(), hdc);
  if (!dc)
    return 0;
  dc->in_use = false;
  return 1;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  return set_color(hdc, &sim::DeviceContext::text_color, color);
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  return set_color(hdc, &sim::DeviceContext::bk_color, color);
}

DWORD SetViewportOrg(HDC hdc, int x, int y) {
  sim::DeviceContext* dc = context(sim::active(), hdc);
  if (!dc)
    return 0;
  // The former origin is packed with x in the low word and y in the high word, each cut to 16
  // bits, so -8 becomes 0xFFF8.
  DWORD before =
      static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(dc->org_x), static_cast<WORD>(dc->org_y)));
  dc->org_x = x;
  dc->org_y = y;
  return before;
}

BOOL TextOut(HDC hdc, int x, int y, const char* text, int count) {
  SimPC::Impl* pc = sim::active();
  sim::DeviceContext* dc = context(pc, hdc);
  if (!dc || !text || count < 0)
    return FALSE;
  // The trace shows client coordinates, origin included, and is written even if the text falls
  // outside the grid. draw_text gets the caller's own x and y because it adds the origin itself.
  if (pc->tracing())
    pc->emit("textout " + std::to_string(x + dc->org_x) + " " + std::to_string(y + dc->org_y) +
                 " " + sim::quoted(std::string_view(text, static_cast<size_t>(count))),
             true);
  pc->draw_text(*dc, x, y, text, count);
  return TRUE;
}

DWORD GetTextExtent(HDC hdc, const char*, int count) {
  SimPC::Impl* pc = sim::active();
  if (!context(pc, hdc))
    return 0;
  // Every character has the same width, so the text is not read: 10 characters at a font width of
  // 8 give 80. The width is capped at 65535 to fit the low word; the height goes in the high word.
  long width = static_cast<long>(std::max(count, 0)) * pc->metrics.font_width;
  WORD w = static_cast<WORD>(std::min(width, 0xFFFFL));
  return static_cast<DWORD>(MAKELPARAM(w, static_cast<WORD>(pc->metrics.font_height)));
}
