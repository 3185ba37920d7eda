// What every screen of the host does alike as the windowing core's screen driver: the
// measures, the main window's drawing with the record of its text, and the boxes told on
// standard error.
#include <algorithm>
#include <string>

#include "platform/common/dos_disk.h"
#include "platform/common/dos_names.h"
#include "platform/dos.h"
#include "platform/host/host.h"
#include "platform/host/host_hook.h"
#include "platform/host/host_journal.h"
#include "platform/host/host_layout.h"
#include "platform/host/host_screen.h"
#include "platform/host/host_state.h"

namespace host {
namespace {

COLORREF window_colour() {
  return GetSysColor(COLOR_WINDOW);
}

/// The start error of a file names it only by its DOS name: the host path of the disk's last
/// failed open and its reason follow, when that is the file the text names.
void say_open_failure(const std::string& text) {
  const DiskOpenFailure& failure = active_disk().last_open_failure();
  std::string name = failure.path.substr(failure.path.find_last_of('/') + 1);
  if (name.empty() || text.size() < name.size())
    return;
  for (size_t at = 0; at + name.size() <= text.size(); ++at) {
    if (dos_names::iequal(std::string_view(text).substr(at, name.size()), name)) {
      say("cannot open " + failure.path + ": " + failure.reason);
      return;
    }
  }
}

}  // namespace

const windowing::Metrics& Screen::metrics() const {
  TextMetrics cell = measure("A", 1);
  metrics_.font_width = cell.width;
  metrics_.font_height = cell.height;
  metrics_.caption = metric(SM_CYCAPTION);
  metrics_.menu = metric(SM_CYMENU);
  metrics_.screen_width = metric(SM_CXSCREEN);
  metrics_.screen_height = metric(SM_CYSCREEN);
  metrics_.frame = 0;  // the window manager's frame lies outside our windows
  metrics_.default_window = RECT{40, 40, 40 + kDefaultWidth, 40 + kDefaultHeight};
  return metrics_;
}

void Screen::clear() {
  shown_ = TextRows{};
}

void Screen::erase(const RECT& rect) {
  fill(main_window(), rect, window_colour());
  forget_area(rect);
}

void Screen::draw_text(int x, int y, const char* text, int count, const RECT*) {
  if (count <= 0)
    return;
  paint_text(main_window(), x, y, text, count, text_, background_);
  record_text(x, y, text, count);
}

void Screen::scroll(int dx, int dy) {
  if (dx == 0 && dy == 0)
    return;
  move_contents(main_window(), dx, dy, window_colour());
  shift_text(dx, dy);
}

void Screen::set_colours(COLORREF text, COLORREF background) {
  text_ = text & 0xFFFFFF;
  background_ = background & 0xFFFFFF;
}

void Screen::window_destroyed(HWND hwnd) {
  if (hwnd == core().main_hwnd)
    clear();
  drop_window(hwnd);
}

bool Screen::box_opened(windowing::Modal& box, HWND owner, const std::string& caption,
                            const std::string& text) {
  dos::write_stderr((caption + ": " + text + "\n").c_str());
  if (caption == "Fatal Error") {
    note_failed_start();
    say_open_failure(text);
  }
  return show_box(box, owner, caption, text);
}

// ---- The record of the main window's text ------------------------------------------------------

void Screen::record_text(int x, int y, const char* text, int count) {
  const windowing::Metrics& cell = metrics();
  if (cell.font_width <= 0 || cell.font_height <= 0)
    return;
  auto& rows = shown_.rows;
  const int key = y - shown_.shift;
  // The new text's cells are filled first, so any row it overlaps loses what lay beneath.
  for (auto it = rows.upper_bound(key - cell.font_height);
       it != rows.end() && it->first < key + cell.font_height;)
    it = it->first != key ? rows.erase(it) : std::next(it);
  std::string& row = rows[key];
  int first = x >= 0 ? x / cell.font_width : 0;
  int skip = x >= 0 ? 0 : (-x + cell.font_width - 1) / cell.font_width;
  for (int i = skip; i < count; ++i) {
    size_t col = static_cast<size_t>(first + i - skip);
    if (row.size() <= col)
      row.resize(col + 1, ' ');
    char ch = text[i];
    row[col] = (ch == '\0') ? ' ' : ch;
  }
}

/// Blanks the cells of the rows that the rectangle touches; a row left blank goes.
void Screen::forget_area(const RECT& rect) {
  const windowing::Metrics& cell = metrics();
  if (cell.font_width <= 0 || cell.font_height <= 0 || rect.right <= rect.left)
    return;
  auto& rows = shown_.rows;
  size_t from = static_cast<size_t>(std::max(0, rect.left) / cell.font_width);
  size_t to =
      static_cast<size_t>((std::max(0, rect.right) + cell.font_width - 1) / cell.font_width);
  for (auto it = rows.begin(); it != rows.end();) {
    int y = it->first + shown_.shift;
    std::string& row = it->second;
    if (y + cell.font_height <= rect.top || y >= rect.bottom || from >= row.size()) {
      ++it;
      continue;
    }
    std::fill(row.begin() + static_cast<std::ptrdiff_t>(from),
              row.begin() + static_cast<std::ptrdiff_t>(std::min(to, row.size())), ' ');
    if (row.find_first_not_of(' ') == std::string::npos)
      it = rows.erase(it);
    else
      ++it;
  }
}

/// Moves the recorded text with the client area's contents; what leaves the area is gone.
void Screen::shift_text(int dx, int dy) {
  const windowing::Metrics& cell = metrics();
  auto& rows = shown_.rows;
  int cols = cell.font_width > 0 ? dx / cell.font_width : 0;
  if (cols != 0) {
    for (auto& [key, row] : rows) {
      if (cols > 0)
        row.insert(0, static_cast<size_t>(cols), ' ');
      else
        row.erase(0, std::min(row.size(), static_cast<size_t>(-cols)));
    }
  }
  shown_.shift += dy;
  int cw = 0, ch = 0;
  if (const Window* w = core().main_window())
    client_size(*w, &cw, &ch);
  rows.erase(rows.begin(), rows.upper_bound(-cell.font_height - shown_.shift));
  rows.erase(rows.lower_bound(ch - shown_.shift), rows.end());
}

std::string Screen::shown_text(HWND hwnd) {
  const Window* w = hwnd ? find_window(hwnd) : nullptr;
  if (!w || hwnd != main_window())
    return "";
  int cw = 0, ch = 0;
  client_size(*w, &cw, &ch);
  const windowing::Metrics& cell = metrics();
  std::string out;
  for (const auto& [key, row] : shown_.rows) {
    const int y = key + shown_.shift;
    if (y + cell.font_height <= 0 || y >= ch)
      continue;
    std::string r =
        row.substr(0, cell.font_width > 0 ? static_cast<size_t>(cw / cell.font_width) : 0);
    while (!r.empty() && r.back() == ' ') r.pop_back();
    out += r;
    out += '\n';
  }
  return out;
}

void Screen::take_record(Screen& earlier) {
  text_ = earlier.text_;
  background_ = earlier.background_;
  shown_ = std::move(earlier.shown_);
}

std::string client_text(HWND hwnd) {
  return screen().shown_text(hwnd);
}

}  // namespace host
