// The host's drivers of the windowing core: the real clock with the screen's wait, the screen
// with the record of the main window's text, the desktop of the other programs, and the program.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/common/dos_disk.h"
#include "platform/common/dos_names.h"
#include "platform/dos.h"
#include "platform/host/host.h"
#include "platform/host/host_desktop.h"
#include "platform/host/host_hook.h"
#include "platform/host/host_journal.h"
#include "platform/host/host_layout.h"
#include "platform/host/host_screen.h"
#include "platform/host/host_shell.h"
#include "platform/host/host_state.h"

namespace host {
namespace {

/// Without a timer the loop sleeps until something comes: a message of the screen, a watched
/// descriptor or a signal (host_signals.cc).
constexpr double kLongestWait = 86400.0;
/// While the test hook is on, its folder is looked at this often.
constexpr double kHookPoll = 0.05;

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

// ---- The clock and the wait -------------------------------------------------------------------

windowing::Millis HostEvents::now() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count();
}

bool HostEvents::run_due_event() {
  reap_children();
  if (!take_end_request())
    return false;
  close_all();
  return true;
}

void HostEvents::wait(bool has_timer, windowing::Millis timer_due) {
  // The test hook's commands run only when the program is idle; what one of them posts is
  // taken at once.
  const windowing::Core& c = core();
  size_t queued = c.queue.size() - c.queue_head;
  hook_poll();
  if (c.queue.size() - c.queue_head != queued || c.quit_posted)
    return;
  double seconds = kLongestWait;
  if (has_timer)
    seconds = std::max<double>(0.0, static_cast<double>(timer_due - now()) / 1000.0);
  if (hook_active())
    seconds = std::min(seconds, kHookPoll);
  screen().wait(seconds);
}

// ---- The screen -------------------------------------------------------------------------------

const windowing::Metrics& HostScreen::metrics() const {
  TextMetrics cell = screen().measure("A", 1);
  metrics_.font_width = cell.width;
  metrics_.font_height = cell.height;
  metrics_.caption = screen().metric(SM_CYCAPTION);
  metrics_.menu = screen().metric(SM_CYMENU);
  metrics_.screen_width = screen().metric(SM_CXSCREEN);
  metrics_.screen_height = screen().metric(SM_CYSCREEN);
  metrics_.frame = 0;  // the window manager's frame lies outside our windows
  metrics_.default_window = RECT{40, 40, 40 + kDefaultWidth, 40 + kDefaultHeight};
  return metrics_;
}

void HostScreen::clear() {
  shown_ = TextRows{};
}

void HostScreen::erase(const RECT& rect) {
  screen().erase(main_window(), rect, window_colour());
  forget_area(rect);
}

void HostScreen::draw_text(int x, int y, const char* text, int count, const RECT*) {
  if (count <= 0)
    return;
  screen().text_out(main_window(), x, y, text, count, text_, background_);
  record_text(x, y, text, count);
}

void HostScreen::scroll(int dx, int dy) {
  if (dx == 0 && dy == 0)
    return;
  screen().scroll(main_window(), dx, dy, window_colour());
  shift_text(dx, dy);
}

void HostScreen::set_colours(COLORREF text, COLORREF background) {
  text_ = text & 0xFFFFFF;
  background_ = background & 0xFFFFFF;
}

void HostScreen::window_created(const windowing::Window& w) {
  screen().window_created(w);
}

void HostScreen::window_destroyed(HWND hwnd) {
  if (hwnd == core().main_hwnd)
    clear();
  screen().window_destroyed(hwnd);
}

void HostScreen::window_state_changed(const windowing::Window& w) {
  screen().window_state_changed(w);
}

void HostScreen::title_changed(const windowing::Window& w) {
  screen().title_changed(w);
}

void HostScreen::menu_changed(const windowing::Window& w) {
  screen().menu_changed(w);
}

void HostScreen::icon_changed(const windowing::Window& w) {
  screen().icon_changed(w);
}

void HostScreen::scroll_bar_changed(const windowing::Window& w, int bar) {
  screen().scroll_bar_changed(w, bar);
}

bool HostScreen::outer_rect(const windowing::Window& w, RECT* rect) {
  screen().outer_rect(w, rect);
  return true;
}

bool HostScreen::client_size(const windowing::Window& w, int* width, int* height) {
  screen().client_size(w, width, height);
  return true;
}

bool HostScreen::box_opened(windowing::Modal& box, HWND owner, const std::string& caption,
                            const std::string& text) {
  // Also on standard error, so that a service's journal keeps the reason.
  dos::write_stderr((caption + ": " + text + "\n").c_str());
  if (caption == "Fatal Error") {
    note_failed_start();
    say_open_failure(text);
  }
  if (!screen().real())
    return false;
  screen().box_opened(&box, owner, caption, text);
  return true;
}

void HostScreen::box_closed(const windowing::Modal& box) {
  screen().box_closed(&box);
}

bool HostScreen::dialog_opened(const windowing::Window& dialog, const res::Dialog& resource) {
  if (!screen().real())
    return false;
  screen().dialog_created(dialog, resource);
  return true;
}

// ---- The record of the main window's text ------------------------------------------------------

void HostScreen::record_text(int x, int y, const char* text, int count) {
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
void HostScreen::forget_area(const RECT& rect) {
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
void HostScreen::shift_text(int dx, int dy) {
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
    screen().client_size(*w, &cw, &ch);
  rows.erase(rows.begin(), rows.upper_bound(-cell.font_height - shown_.shift));
  rows.erase(rows.lower_bound(ch - shown_.shift), rows.end());
}

std::string HostScreen::shown_text(HWND hwnd) const {
  const Window* w = hwnd ? find_window(hwnd) : nullptr;
  if (!w || hwnd != main_window())
    return "";
  int cw = 0, ch = 0;
  screen().client_size(*w, &cw, &ch);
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

std::string client_text(HWND hwnd) {
  return state().screen_driver.shown_text(hwnd);
}

// ---- The desktop ------------------------------------------------------------------------------

namespace {

class EmptyDesktop : public Desktop {
 public:
  std::vector<HWND> top_windows() override { return {}; }
  bool is_window(HWND) override { return false; }
  std::string text(HWND) override { return ""; }
  HWND related(HWND, UINT) override { return 0; }
  HTASK task(HWND) override { return 0; }
  HMENU menu(HWND) override { return 0; }
  HMENU sub_menu(HMENU, int) override { return 0; }
  std::string menu_string(HMENU, UINT, UINT) override { return ""; }
  bool request_close(HWND) override { return false; }
  void end_task(HTASK) override {}
};

}  // namespace

void Desktop::terminate(HTASK task) {
  if (task == kOwnTask) {
    std::fflush(nullptr);
    std::exit(0);
  }
  if (task)
    end_task(task);
}

std::unique_ptr<Desktop> make_empty_desktop() {
  return std::make_unique<EmptyDesktop>();
}

Desktop& desktop() {
  return *state().session.desktop;
}

void set_desktop(std::unique_ptr<Desktop> d) {
  state().session.desktop = d ? std::move(d) : make_empty_desktop();
  core().drivers.desktop = state().session.desktop.get();
}

// ---- The program ------------------------------------------------------------------------------

HTASK HostProgram::task() const {
  return kOwnTask;
}

}  // namespace host
