// The log view: a fixed ring of the last 500 lines, drawn as each line completes.
#include "log/log_view.h"

#include <cstring>

#include "core/main_window.h"
#include "core/program.h"

namespace {

constexpr uint64_t kDirectLines = kRingSize / kSlotSize;  ///< drawn on their own, not repainted

uint32_t advanced(uint32_t position) {
  position += kSlotSize;
  return position == kRingSize ? 0 : position;
}

/// The main window when it can be drawn on and scrolled; null before it exists, so that a
/// message logged that early still reaches the ring and the file.
TMainWindow* drawable_window(const MonitorState& s) {
  TMainWindow* window = s.main_window;
  if (window == nullptr || window->HWindow == 0 || window->Scroller == nullptr)
    return nullptr;
  return window;
}

TMainWindow* drawable_window() {
  return drawable_window(state());
}

/// The scroll position that shows the end of the log, in 16-bit arithmetic: the division
/// truncates toward zero before the 4 is added.
int16_t end_target(const TMainWindow& window) {
  const MonitorState& s = state();
  const int16_t height =
      static_cast<int16_t>(program().view.line_y + s.line_height - window.Attr.H + s.frame_height);
  int16_t unit = static_cast<int16_t>(window.Scroller->YUnit);
  if (unit == 0)
    unit = 1;  // a measured character is never 0 high; this only keeps us defined
  return static_cast<int16_t>(height / unit + 4);
}

/// Drops the oldest line when the ring is full and takes the slot at the tail for the next
/// line; returns it.
uint32_t take_slot(LogView& view) {
  if (view.ring_used >= view.ring_size) {
    view.ring_top = advanced(view.ring_top);
    view.ring_used -= kSlotSize;
  }
  const uint32_t slot = view.ring_tail;
  view.ring_used += kSlotSize;
  view.ring_tail = advanced(view.ring_tail);
  return slot;
}

/// Stores in `slot` the unfinished line's first `pending` characters followed by `take`
/// characters from `more`, filled with blanks to 100. The line is built in its slot, not copied
/// there afterwards, and the blanks go in first as one fixed-size fill: a fill of a varying
/// length cost the replay of a large log more than the copy.
void store_line(LogView& view, uint32_t slot, size_t pending, const char* more, size_t take) {
  char* line = view.log_ring + slot;
  std::memset(line, ' ', kSlotSize);
  if (pending != 0)
    std::memcpy(line, view.pending_line, pending);
  std::memcpy(line + pending, more, take);
}

size_t pending_length(const LogView& view) {
  return view.pending_line[0] == '\0' ? 0 : std::strlen(view.pending_line);
}

/// Puts the view at line `y`, clamped to its range as the scroller does. A hidden window has
/// nothing on the screen to move or repaint, so then only the position changes: the bar is
/// told once, by catch_up_bar, and not at every line of the replay.
void move_view(LogView& view, TMainWindow& window, long y, bool hidden) {
  TScroller& scroller = *window.Scroller;
  if (!hidden) {
    scroller.ScrollTo(scroller.XPos, y);
    return;
  }
  const long clamped = y < 0 ? 0 : (y > scroller.YRange ? scroller.YRange : y);
  if (clamped == scroller.YPos)
    return;
  scroller.YPos = clamped;
  view.bar_behind = true;
}

/// Gives the window's bar the position the view took while the window was hidden.
void catch_up_bar(LogView& view) {
  if (!view.bar_behind)
    return;
  view.bar_behind = false;
  if (TMainWindow* window = drawable_window())
    SetScrollPos(window->HWindow, SB_VERT, static_cast<int>(window->Scroller->YPos), TRUE);
}

/// Moves the view with a completed line; true when the view stands further back than one unit
/// short of the end.
bool follow_end(LogView& view, TMainWindow& window, bool hidden) {
  TScroller& scroller = *window.Scroller;
  const int16_t target = end_target(window);
  if (target <= scroller.YPos)
    return false;
  if (target - scroller.YPos > 1)
    return true;
  move_view(view, window, target, hidden);
  return false;
}

/// Shows a completed line: drawn on its own while the ring fills, otherwise the view keeps the
/// lines in place or jumps to the end; true when the window has to be repainted.
bool show_line(LogView& view, TMainWindow* window, uint32_t slot, bool away, bool hidden) {
  if (view.line_count <= kDirectLines) {
    const DWORD extent = view_draw(view.log_ring + slot, kSlotSize, 0, view.line_y);
    view.line_y = static_cast<int16_t>(view.line_y + HIWORD(extent));
    return false;
  }
  if (window != nullptr && away) {
    TScroller& scroller = *window->Scroller;
    if (scroller.YPos >= 1) {
      move_view(view, *window, scroller.YPos - 1, hidden);
    } else {
      move_view(view, *window, end_target(*window), hidden);
    }
  }
  return !hidden;
}

/// Completes the unfinished line, its first `pending` characters, with `take` characters from
/// `more`: stores the line, follows the end with it and shows it. True when the window has to
/// be repainted. `hidden`: the window exists but is not shown. With `more` null the line takes
/// its slot and moves the view, but nothing is stored: later lines overwrite the slot.
bool complete_line(Program& running, size_t pending, const char* more, size_t take,
                   bool hidden) {
  LogView& view = running.view;
  const uint32_t slot = take_slot(view);
  if (more != nullptr)
    store_line(view, slot, pending, more, take);
  view.pending_line[0] = '\0';
  TMainWindow* window = drawable_window(running.state);
  const bool away = window != nullptr && follow_end(view, *window, hidden);
  const bool repaint = show_line(view, window, slot, away, hidden);
  view.line_count += 1;
  return repaint;
}

/// The main window exists and is hidden: before its first show.
bool window_hidden(const MonitorState& s) {
  const TMainWindow* window = drawable_window(s);
  return window != nullptr && IsWindowVisible(window->HWindow) == 0;
}

void repaint_window(const MonitorState& s) {
  TMainWindow* window = drawable_window(s);
  if (window == nullptr)
    return;
  InvalidateRect(window->HWindow, nullptr, FALSE);
  UpdateWindow(window->HWindow);
}

}  // namespace

int view_append(const char* text) {
  if (text == nullptr)
    return 0;
  // The program is looked up once per text, not once per line.
  Program& running = program();
  LogView& view = running.view;
  catch_up_bar(view);
  bool repaint = false;
  size_t pending = pending_length(view);
  const char* p = text;
  while (*p != '\0') {
    const char* q = strchrnul(p, '\n');
    const size_t room = kSlotSize - pending;
    const size_t take = static_cast<size_t>(q - p) < room ? static_cast<size_t>(q - p) : room;
    if (*q == '\0') {
      std::memcpy(view.pending_line + pending, p, take);
      pending += take;
      view.pending_line[pending] = '\0';
      if (pending != 0)
        view_draw(view.pending_line, static_cast<int>(pending), 0, view.line_y);
      break;
    }
    if (complete_line(running, pending, p, take, false))
      repaint = true;
    pending = 0;
    p = q + 1;
  }
  if (repaint)
    repaint_window(running.state);
  return 0;
}

// The replay hands on every line of a large file: a piece that ends in its line end needs no
// search for it. Before the window is first shown, the view's moves go to the scroller alone.
int view_append_piece(const char* text, size_t length) {
  if (text == nullptr)
    return 0;
  if (length == 0 || text[length - 1] != '\n')
    return view_append(text);
  Program& running = program();
  const bool hidden = window_hidden(running.state);
  if (!hidden)
    catch_up_bar(running.view);
  const size_t pending = pending_length(running.view);
  const size_t room = kSlotSize - pending;
  const size_t take = length - 1 < room ? length - 1 : room;
  if (complete_line(running, pending, text, take, hidden))
    repaint_window(running.state);
  return 0;
}

bool view_lines_unseen() {
  const MonitorState& s = state();
  return drawable_window(s) == nullptr || window_hidden(s);
}

/// take_slot `count` times over.
void take_slots(LogView& view, size_t count) {
  const uint64_t free_slots = (view.ring_size - view.ring_used) / kSlotSize;
  const uint64_t grown = count < free_slots ? count : free_slots;
  const uint64_t dropped = count - grown;
  view.ring_used += static_cast<uint32_t>(grown * kSlotSize);
  view.ring_top = static_cast<uint32_t>((view.ring_top + dropped * kSlotSize) % kRingSize);
  view.ring_tail = static_cast<uint32_t>((view.ring_tail + count * kSlotSize) % kRingSize);
}

size_t view_pass_lines(size_t count, bool unseen) {
  Program& running = program();
  LogView& view = running.view;
  if (count == 0 || !unseen || view.line_count <= kDirectLines || view.pending_line[0] != '\0')
    return 0;
  take_slots(view, count);
  view.line_count += count;
  TMainWindow* window = drawable_window(running.state);
  if (window == nullptr) {
    catch_up_bar(view);  // as the first of the lines would
    return count;
  }
  // The end's position stays as it is once the lines are no longer drawn one by one, and the
  // window is hidden throughout: each line follows the end as complete_line has it follow,
  // until a line leaves the view where it was, as every line after it then does.
  // A line's move depends on the position alone. When the range stops short of the end, the
  // position steps down to the top and jumps back to the range's end, round after round: once
  // it is at the top again, the whole rounds left are skipped (a large log is millions of lines).
  const int16_t target = end_target(*window);
  TScroller& scroller = *window->Scroller;
  constexpr size_t kNotYet = ~size_t{0};
  size_t first_at_top = kNotYet;
  for (size_t i = 0; i < count && target > scroller.YPos; ++i) {
    const bool away = target - scroller.YPos > 1;
    const long y = away && scroller.YPos >= 1 ? scroller.YPos - 1 : target;
    const long before = scroller.YPos;
    move_view(view, *window, y, true);
    if (scroller.YPos == before)
      break;
    if (scroller.YPos != 0)
      continue;
    if (first_at_top == kNotYet) {
      first_at_top = i;
    } else {
      const size_t round = i - first_at_top;
      i += (count - 1 - i) / round * round;
    }
  }
  return count;
}

int scroll_to_end() {
  catch_up_bar(program().view);
  TMainWindow* window = drawable_window();
  if (window == nullptr)
    return 0;
  window->Scroller->ScrollTo(window->Scroller->XPos, end_target(*window));
  return 0;
}

DWORD view_draw(const char* text, int length, int x, int y) {
  TMainWindow* window = drawable_window();
  // Without a window nothing is drawn; the nominal line height keeps the layout of the lines
  // that follow as it will be once the window exists.
  if (window == nullptr)
    return static_cast<DWORD>(static_cast<uint16_t>(state().line_height)) << 16;
  const TScroller& scroller = *window->Scroller;
  HDC dc = GetDC(window->HWindow);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  const int16_t left = static_cast<int16_t>(scroller.XUnit * scroller.XPos);
  const int16_t top = static_cast<int16_t>(scroller.YUnit * scroller.YPos);
  TextOut(dc, static_cast<int16_t>(x - left), static_cast<int16_t>(y - top), text, length);
  const DWORD extent = GetTextExtent(dc, text, length);
  ReleaseDC(window->HWindow, dc);
  return extent;
}

void TMainWindow::Paint(HDC dc, PAINTSTRUCT&) {
  const LogView& view = program().view;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  const int16_t band =
      static_cast<int16_t>(IsZoomed(HWindow) ? GetSystemMetrics(SM_CYSCREEN) : Attr.H);
  const int16_t top =
      Scroller != nullptr ? static_cast<int16_t>(Scroller->YUnit * Scroller->YPos) : 0;
  const int16_t bottom = static_cast<int16_t>(top + band);
  int16_t y = 0;
  uint32_t position = view.ring_top;
  for (uint32_t remaining = view.ring_used; remaining != 0; remaining -= kSlotSize) {
    const char* slot = view.log_ring + position;
    const int16_t height = static_cast<int16_t>(HIWORD(GetTextExtent(dc, slot, kSlotSize)));
    if (top <= y && y <= bottom)
      TextOut(dc, 0, y, slot, kSlotSize);
    y = static_cast<int16_t>(y + height);
    position = advanced(position);
  }
  TextOut(dc, 0, y, view.pending_line, static_cast<int>(std::strlen(view.pending_line)));
}
