// The headless screen: windows keep their state and sizes, nothing is drawn, and waiting is a
// poll of the watched descriptors on the real clock.

#include <vector>

#include "platform/host/host_events.h"
#include "platform/host/host_layout.h"
#include "platform/host/host_screen.h"
#include "platform/host/host_state.h"

namespace host {
namespace {

// The figures of a plain VGA desktop with the system font, so that the log view's arithmetic
// has the same numbers as on a PC.
constexpr int kCharWidth = 8;
constexpr int kCharHeight = 15;
constexpr int kCaption = 20;
constexpr int kMenu = 18;
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

class HeadlessScreen : public Screen {
 public:
  bool real() const override { return false; }
  void window_created(const Window&) override {}
  void window_destroyed(HWND) override {}
  void window_state_changed(const Window&) override {}
  void title_changed(const Window&) override {}
  void menu_changed(const Window&) override {}
  void icon_changed(const Window&) override {}
  void scroll_bar_changed(const Window&, int) override {}
  void outer_rect(const Window& w, RECT* rect) override {
    *rect = w.zoomed ? RECT{0, 0, kScreenWidth, kScreenHeight} : w.normal;
  }
  void client_size(const Window& w, int* width, int* height) override {
    RECT r;
    outer_rect(w, &r);
    Layout l = layout(w, r.right - r.left, r.bottom - r.top - (w.parent ? 0 : kCaption), kMenu);
    *width = l.client.right - l.client.left;
    *height = l.client.bottom - l.client.top;
  }
  void text_out(HWND, int, int, const char*, int, COLORREF, COLORREF) override {}
  TextMetrics measure(const char*, int count) override {
    return TextMetrics{kCharWidth * count, kCharHeight};
  }
  void erase(HWND, const RECT&, COLORREF) override {}
  void scroll(HWND, int, int, COLORREF) override {}
  int metric(int index) override {
    switch (index) {
      case SM_CXSCREEN:
        return kScreenWidth;
      case SM_CYSCREEN:
        return kScreenHeight;
      case SM_CYCAPTION:
        return kCaption;
      case SM_CYMENU:
        return kMenu;
      default:
        return 0;
    }
  }
  void dialog_created(const Window&, const res::Dialog&) override {}
  void box_opened(windowing::Modal*, HWND, const std::string&, const std::string&) override {}
  void box_closed(const windowing::Modal*) override {}
  std::string describe() override { return "screen: none\n"; }
  bool act(const std::string&) override { return false; }
  void wait(double seconds) override { wait_for_fds(seconds, -1); }
};

std::unique_ptr<Screen>& current() {
  return state().session.screen;
}

}  // namespace

Screen& screen() {
  return *current();
}
void set_screen(std::unique_ptr<Screen> s) {
  if (s)
    current() = std::move(s);
}
void abandon_screen() {
  // Held on to, so that the leak check at the program's end sees it as kept, not lost.
  state().session.abandoned_screens.push_back(current().release());
  current() = std::make_unique<HeadlessScreen>();
}
std::unique_ptr<Screen> make_headless_screen() {
  return std::make_unique<HeadlessScreen>();
}

}  // namespace host
