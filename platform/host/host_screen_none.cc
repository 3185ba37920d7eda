// The headless screen: windows keep their state and sizes, nothing is drawn, and waiting is a
// poll of the watched descriptors on the real clock. Also the screen in use and its change.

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
  bool outer_rect(const Window& w, RECT* rect) override {
    *rect = w.zoomed ? RECT{0, 0, kScreenWidth, kScreenHeight} : w.normal;
    return true;
  }
  bool client_size(const Window& w, int* width, int* height) override {
    RECT r;
    outer_rect(w, &r);
    Layout l = layout(w, r.right - r.left, r.bottom - r.top - (w.parent ? 0 : kCaption), kMenu);
    *width = l.client.right - l.client.left;
    *height = l.client.bottom - l.client.top;
    return true;
  }
  /// Nothing can be shown: DialogBoxParam fails with -1.
  bool dialog_opened(const Window&, const res::Dialog&) override { return false; }
  std::string describe() override { return "screen: none\n"; }
  bool act(const std::string&) override { return false; }
  void wait(double seconds) override { wait_for_fds(seconds, -1); }

 protected:
  void drop_window(HWND) override {}
  void paint_text(HWND, int, int, const char*, int, COLORREF, COLORREF) override {}
  TextMetrics measure(const char*, int count) const override {
    return TextMetrics{kCharWidth * count, kCharHeight};
  }
  void fill(HWND, const RECT&, COLORREF) override {}
  void move_contents(HWND, int, int, COLORREF) override {}
  int metric(int index) const override {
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
  /// A box is answered OK at once.
  bool show_box(windowing::Modal&, HWND, const std::string&, const std::string&) override {
    return false;
  }
};

std::unique_ptr<Screen>& current() {
  return state().session.screen;
}

}  // namespace

Screen& screen() {
  return *current();
}

namespace {

void put_in_place(std::unique_ptr<Screen> s) {
  if (current())
    s->take_record(*current());
  current() = std::move(s);
  core().drivers.screen = current().get();
}

}  // namespace

void set_screen(std::unique_ptr<Screen> s) {
  if (s)
    put_in_place(std::move(s));
}
void abandon_screen() {
  // Held on to, so that the leak check at the program's end sees it as kept, not lost.
  Screen* old = current().release();
  state().session.abandoned_screens.push_back(old);
  auto headless = std::make_unique<HeadlessScreen>();
  headless->take_record(*old);
  current() = std::move(headless);
  core().drivers.screen = current().get();
}
std::unique_ptr<Screen> make_headless_screen() {
  return std::make_unique<HeadlessScreen>();
}

}  // namespace host
