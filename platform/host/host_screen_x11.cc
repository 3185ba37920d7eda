// The X11 screen through FLTK: each top-level window is a toolkit window with its menu bar,
// scroll bars and a client area drawn from an offscreen buffer that the GDI writes into.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>

#include "platform/host/host.h"
#include "platform/host/host_disk.h"
#include "platform/host/host_events.h"
#include "platform/host/host_journal.h"
#include "platform/host/host_layout.h"
#include "platform/host/host_running.h"
#include "platform/host/host_screen.h"
#include "platform/host/host_state.h"

// The toolkit's offscreen macros name X11's Window, which our own namespace would hide.
template <class Draw>
void draw_into(Fl_Offscreen pixmap, Draw draw) {
  fl_begin_offscreen(pixmap);
  draw();
  fl_end_offscreen();
}

namespace host {
namespace {

constexpr Fl_Font kFont = FL_COURIER;
constexpr int kFontSize = 14;
constexpr int kMenuHeight = 25;
constexpr Fl_Font kDialogFont = FL_HELVETICA;
constexpr int kDialogFontSize = 12;
/// Blank space left and right of a menu item's text, in pixels.
constexpr int kMenuMargin = 10;
constexpr Fl_Labeltype kMenuLabel = FL_FREE_LABELTYPE;

Fl_Color colour_of(COLORREF c) {
  return fl_rgb_color(static_cast<uchar>(c & 0xFF), static_cast<uchar>((c >> 8) & 0xFF),
                      static_cast<uchar>((c >> 16) & 0xFF));
}

/// The log's bytes as the toolkit's UTF-8, one character a byte: the upper half is read as
/// Latin-1 and control characters show as blanks, so every byte keeps its one cell.
std::string displayable(const char* text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) {
      out += ' ';
    } else if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

int cell_width() {
  fl_font(kFont, kFontSize);
  return std::max(1, static_cast<int>(std::lround(fl_width("A", 1))));
}

class ClientArea : public Fl_Widget {
 public:
  ClientArea(HWND hwnd, int x, int y, int w, int h) : Fl_Widget(x, y, w, h), hwnd_(hwnd) {}
  ~ClientArea() override { drop(); }

  /// The buffer, made or grown to the area's size; what it held stays at the top left.
  Fl_Offscreen buffer() {
    int bw = std::max(1, w()), bh = std::max(1, h());
    if (buffer_ && bw == buffer_w_ && bh == buffer_h_)
      return buffer_;
    Fl_Offscreen fresh = fl_create_offscreen(bw, bh);
    draw_into(fresh, [&] {
      fl_color(FL_WHITE);
      fl_rectf(0, 0, bw, bh);
      if (buffer_)
        fl_copy_offscreen(0, 0, std::min(bw, buffer_w_), std::min(bh, buffer_h_), buffer_, 0, 0);
    });
    drop();
    buffer_ = fresh;
    buffer_w_ = bw;
    buffer_h_ = bh;
    return buffer_;
  }

  void scroll(int dx, int dy, COLORREF colour) {
    Fl_Offscreen old = buffer();
    Fl_Offscreen fresh = fl_create_offscreen(buffer_w_, buffer_h_);
    draw_into(fresh, [&] {
      fl_color(colour_of(colour));
      fl_rectf(0, 0, buffer_w_, buffer_h_);
      fl_copy_offscreen(dx, dy, buffer_w_, buffer_h_, old, 0, 0);
    });
    fl_delete_offscreen(old);
    buffer_ = fresh;
    redraw();
  }

  void draw() override {
    Fl_Offscreen b = buffer();
    fl_copy_offscreen(x(), y(), w(), h(), b, 0, 0);
  }

  int handle(int event) override {
    switch (event) {
      case FL_PUSH:
        if (Fl::event_button() == FL_LEFT_MOUSE)
          PostMessage(hwnd_, WM_LBUTTONDOWN, 0,
                      MAKELPARAM(static_cast<WORD>(Fl::event_x() - x()),
                                 static_cast<WORD>(Fl::event_y() - y())));
        return 1;
      case FL_MOUSEWHEEL: {
        int dy = Fl::event_dy();
        for (int i = 0; i < 3 && dy != 0; ++i)
          user_scrolled(hwnd_, SB_VERT, dy > 0 ? SB_LINEDOWN : SB_LINEUP, 0);
        return 1;
      }
      default:
        return Fl_Widget::handle(event);
    }
  }

 private:
  void drop() {
    if (buffer_)
      fl_delete_offscreen(buffer_);
    buffer_ = 0;
  }
  HWND hwnd_;
  Fl_Offscreen buffer_ = 0;
  int buffer_w_ = 0, buffer_h_ = 0;
};

/// Whether the window manager has the window maximized (_NET_WM_STATE holds both maximized
/// states); nothing when no window manager keeps that property.
std::optional<bool> maximized_by_window_manager(Fl_Window* win) {
  ::Window xid = fl_xid(win);
  if (!xid)
    return std::nullopt;
  Atom state = XInternAtom(fl_display, "_NET_WM_STATE", True);
  Atom vert = XInternAtom(fl_display, "_NET_WM_STATE_MAXIMIZED_VERT", True);
  Atom horz = XInternAtom(fl_display, "_NET_WM_STATE_MAXIMIZED_HORZ", True);
  if (state == None || vert == None || horz == None)
    return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int got = XGetWindowProperty(fl_display, xid, state, 0, 32, False, XA_ATOM, &type, &format,
                               &count, &after, &data);
  if (got != Success || !data || type == None)
    return std::nullopt;
  bool v = false, h = false;
  if (format == 32) {
    auto* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      v = v || atoms[i] == vert;
      h = h || atoms[i] == horz;
    }
  }
  XFree(data);
  return v && h;
}

// The toolkit's popups are exactly as wide as their widest text: the menus' own label type
// draws the text with a margin on either side.
void draw_menu_label(const Fl_Label* label, int x, int y, int w, int h, Fl_Align align) {
  fl_font(label->font, label->size);
  fl_color(static_cast<Fl_Color>(label->color));
  fl_draw(label->value, x + kMenuMargin, y, w - 2 * kMenuMargin, h, align, label->image);
}

void measure_menu_label(const Fl_Label* label, int& w, int& h) {
  fl_font(label->font, label->size);
  fl_measure(label->value, w, h);
  w += 2 * kMenuMargin;
}

bool dialog_up();
void keep_on_screen(Fl_Window* win);
void scrolled(Fl_Widget* widget, void* data);
void menu_picked(Fl_Widget* widget, void* data);
void close_asked(Fl_Widget* widget, void* data);

class TopWindow : public Fl_Window {
 public:
  explicit TopWindow(const Window& w)
      : Fl_Window(w.normal.left, w.normal.top, w.normal.right - w.normal.left,
                  w.normal.bottom - w.normal.top),
        hwnd(w.handle) {
    copy_label(w.text.c_str());
    xclass(program_name());  // WM_CLASS ("name", "Name"), as StartupWMClass matches
    client = new ClientArea(hwnd, 0, 0, 1, 1);
    if (w.style & WS_VSCROLL) {
      vbar = new Fl_Scrollbar(0, 0, 1, 1);
      vbar->type(FL_VERTICAL);
      vbar->callback(scrolled, reinterpret_cast<void*>(static_cast<intptr_t>(SB_VERT)));
      vbar->linesize(1);
    }
    if (w.style & WS_HSCROLL) {
      hbar = new Fl_Scrollbar(0, 0, 1, 1);
      hbar->type(FL_HORIZONTAL);
      hbar->callback(scrolled, reinterpret_cast<void*>(static_cast<intptr_t>(SB_HORZ)));
      hbar->linesize(1);
    }
    end();
    resizable(client);
    callback(close_asked);
    size_range(100, 80);
    arrange(w);
  }

  /// Puts the menu bar, client area and scroll bars where the layout says.
  void arrange(const Window& w) {
    Layout l = layout(w, this->w(), this->h(), kMenuHeight);
    if (w.menu && !menu_bar) {
      begin();
      menu_bar = new Fl_Menu_Bar(0, 0, 1, 1);
      menu_bar->textfont(kDialogFont);
      end();
    }
    if (menu_bar) {
      if (w.menu) {
        menu_bar->resize(0, 0, this->w(), kMenuHeight);
        menu_bar->show();
      } else {
        menu_bar->hide();
      }
    }
    auto place = [](Fl_Widget* widget, const RECT& r) {
      if (widget)
        widget->resize(r.left, r.top, r.right - r.left, r.bottom - r.top);
    };
    place(client, l.client);
    place(vbar, l.vbar);
    place(hbar, l.hbar);
  }

  void resize(int x, int y, int w, int h) override {
    bool moved = x != this->x() || y != this->y();
    bool sized = w != this->w() || h != this->h();
    Fl_Window::resize(x, y, w, h);
    Window* win = find_window(hwnd);
    if (!win)
      return;
    arrange(*win);
    // The server confirms our own changes too: only a new geometry is the user's doing.
    if (ours || (!moved && !sized))
      return;
    std::optional<bool> maximized = maximized_by_window_manager(this);
    if (maximized.value_or(false) && !win->zoomed) {
      user_maximized(hwnd);
    } else if (maximized.has_value() && !*maximized && win->zoomed) {
      win->normal = RECT{x, y, x + w, y + h};
      user_restored(hwnd);
    } else {
      if (!win->zoomed)
        win->normal = RECT{x, y, x + w, y + h};
      if (sized)
        user_resized(hwnd);
    }
  }

  int handle(int event) override {
    Window* win = find_window(hwnd);
    if (win && !ours) {
      // While a dialog or box is up, the window manager minimizes its owner along with it
      // (the dialog's frame may offer it): both come back, as a modal box allows no minimize.
      if (event == FL_HIDE && shown() && dialog_up())
        keep_on_screen(this);
      else if (event == FL_HIDE && shown() && !win->iconic)
        user_minimized(hwnd);
      if (event == FL_SHOW && win->iconic)
        user_restored(hwnd);
    }
    return Fl_Window::handle(event);
  }

  HWND hwnd;
  ClientArea* client = nullptr;
  Fl_Scrollbar* hbar = nullptr;
  Fl_Scrollbar* vbar = nullptr;
  Fl_Menu_Bar* menu_bar = nullptr;
  std::deque<std::string> labels;  // the menu items' texts live as long as the menu
  std::unique_ptr<Fl_RGB_Image> icon_image;
  std::vector<uchar> icon_pixels;
  bool ours = false;  ///< a change that this program makes, not the user
};

/// A dialog's window (`hwnd`), or a message box's (`box`, which has no window of the core's).
class DialogWindow : public Fl_Window {
 public:
  DialogWindow(HWND hwnd, windowing::Modal* box, HWND owner, int w, int h)
      : Fl_Window(w, h), hwnd(hwnd), box(box), owner(owner) {}
  int handle(int event) override {
    if (event == FL_HIDE && shown())
      keep_on_screen(this);
    return Fl_Window::handle(event);
  }
  HWND hwnd;
  windowing::Modal* box;
  HWND owner;
};

/// The toolkit's windows by the core's handle; message boxes under keys above every handle.
std::map<uint32_t, Fl_Window*>& toolkit_windows = state().session.toolkit_windows;
uint32_t& next_box_key = state().session.next_box_key;

bool dialog_up() {
  for (auto& [hwnd, win] : toolkit_windows)
    if (dynamic_cast<DialogWindow*>(win))
      return true;
  return false;
}

void show_again(void* data) {
  auto* win = static_cast<Fl_Window*>(data);
  for (auto& [hwnd, known] : toolkit_windows)
    if (known == win && win->shown() && !win->visible())
      win->show();  // maps it again: the window manager takes it out of the minimized state
}

void keep_on_screen(Fl_Window* win) {
  // A moment later, so that a withdraw and map of our own has come through first.
  Fl::add_timeout(0.3, show_again, win);
}

TopWindow* top_of(HWND hwnd) {
  auto it = toolkit_windows.find(hwnd);
  return it == toolkit_windows.end() ? nullptr : dynamic_cast<TopWindow*>(it->second);
}

/// Sets a toolkit scroll bar from the window's record of it.
void show_bar(TopWindow& top, const Window& w, int bar) {
  Fl_Scrollbar* sb = bar == SB_HORZ ? top.hbar : top.vbar;
  if (!sb)
    return;
  sb->bounds(w.scroll_min[bar], w.scroll_max[bar]);
  sb->slider_size(0.06);
  sb->value(w.scroll_pos[bar]);
}

void scrolled(Fl_Widget* widget, void* data) {
  auto* top = dynamic_cast<TopWindow*>(widget->window());
  if (!top)
    return;
  Window* w = find_window(top->hwnd);
  if (!w)
    return;
  int bar = static_cast<int>(reinterpret_cast<intptr_t>(data));
  int value = static_cast<int>(static_cast<Fl_Scrollbar*>(widget)->value());
  int old = w->scroll_pos[bar];
  int code = value == old - 1 ? SB_LINEUP : value == old + 1 ? SB_LINEDOWN : SB_THUMBPOSITION;
  user_scrolled(top->hwnd, bar, code, value);
}

void menu_picked(Fl_Widget* widget, void* data) {
  auto* top = dynamic_cast<TopWindow*>(widget->window());
  if (top)
    user_command(top->hwnd, static_cast<UINT>(reinterpret_cast<uintptr_t>(data)));
}

void close_asked(Fl_Widget* widget, void*) {
  // Escape closes a dialog or a box as its close box does, never the main window.
  bool escape = Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape;
  if (escape && dynamic_cast<TopWindow*>(widget))
    return;
  if (auto* top = dynamic_cast<TopWindow*>(widget)) {
    user_closed(top->hwnd);
  } else if (auto* dialog = dynamic_cast<DialogWindow*>(widget)) {
    if (dialog->box)
      user_answered(dialog->box);
    else
      user_closed(dialog->hwnd);
  }
}

void button_pressed(Fl_Widget* widget, void* data) {
  auto* dialog = dynamic_cast<DialogWindow*>(widget->window());
  if (dialog && dialog->box)
    user_answered(dialog->box);
  else if (dialog)
    user_pressed(dialog->hwnd, static_cast<int>(reinterpret_cast<intptr_t>(data)));
}

/// Takes a toolkit window away; the toolkit deletes it once its events are through.
void drop_toolkit_window(std::map<uint32_t, Fl_Window*>::iterator it) {
  Fl_Window* win = it->second;
  toolkit_windows.erase(it);
  win->hide();
  Fl::remove_timeout(show_again, win);
  Fl::delete_widget(win);
}

bool parse_palette(const char* palette, std::map<char, uint32_t>* colours) {
  if (!palette)
    return false;
  const char* p = palette;
  while (*p) {
    while (*p == ' ') ++p;
    if (!*p)
      break;
    char letter = *p;
    if (p[1] != '=')
      return false;
    char* end = nullptr;
    unsigned long rgb = std::strtoul(p + 2, &end, 16);
    if (end == p + 2)
      return false;
    (*colours)[letter] = static_cast<uint32_t>(rgb);
    p = end;
  }
  return true;
}

class X11Screen : public Screen {
 public:
  bool real() const override { return true; }

  void window_created(const Window& w) override {
    auto* top = new TopWindow(w);
    toolkit_windows[w.handle] = top;
    if (w.menu)
      menu_changed(w);
  }

  void window_state_changed(const Window& w) override {
    TopWindow* top = top_of(w.handle);
    if (!top)
      return;
    top->ours = true;
    if (w.visible) {
      show_bar(*top, w, SB_HORZ);
      show_bar(*top, w, SB_VERT);
    }
    if (!w.visible) {
      top->hide();
    } else if (w.iconic) {
      if (!top->shown())
        top->show();
      top->iconize();
    } else if (w.zoomed) {
      int x, y, sw, sh;
      Fl::screen_work_area(x, y, sw, sh);
      top->resize(x, y, sw, sh);
      top->show();
    } else {
      const RECT& r = w.normal;
      top->resize(r.left, r.top, r.right - r.left, r.bottom - r.top);
      top->show();
    }
    top->ours = false;
  }

  void title_changed(const Window& w) override {
    auto it = toolkit_windows.find(w.handle);
    if (it != toolkit_windows.end())
      it->second->copy_label(w.text.c_str());
  }

  void menu_changed(const Window& w) override {
    TopWindow* top = top_of(w.handle);
    if (!top)
      return;
    top->arrange(w);
    if (!top->menu_bar)
      return;
    std::vector<Fl_Menu_Item> items;
    top->labels.clear();
    auto add = [&](const MenuItem& item, int flags) {
      top->labels.push_back(item.text);
      Fl_Menu_Item m{};
      m.text = top->labels.back().c_str();
      m.flags = flags;
      m.labeltype_ = kMenuLabel;
      if (!item.popup) {
        m.callback_ = menu_picked;
        m.user_data_ = reinterpret_cast<void*>(static_cast<uintptr_t>(item.command));
      }
      items.push_back(m);
    };
    if (const Menu* bar = core().menu(w.menu)) {
      for (const auto& item : bar->items) {
        const Menu* popup = item.popup ? core().menu(item.popup) : nullptr;
        add(item, popup ? FL_SUBMENU : 0);
        if (!popup)
          continue;
        for (const auto& sub : popup->items) add(sub, 0);
        items.push_back(Fl_Menu_Item{});
      }
    }
    items.push_back(Fl_Menu_Item{});
    top->menu_bar->copy(items.data());
    top->redraw();
  }

  void icon_changed(const Window& w) override {
    TopWindow* top = top_of(w.handle);
    const res::Icon* icon = windowing::Core::icon(w.icon);
    if (!top || !icon || icon->width <= 0 || icon->height <= 0 || !icon->rows)
      return;
    std::map<char, uint32_t> colours;
    if (!parse_palette(icon->palette, &colours))
      return;
    std::vector<uchar>& px = top->icon_pixels;
    px.assign(static_cast<size_t>(icon->width * icon->height * 3), 0);
    for (int y = 0; y < icon->height; ++y) {
      const char* row = icon->rows[y];
      for (int x = 0; row && x < icon->width && row[x]; ++x) {
        uint32_t rgb = colours.count(row[x]) ? colours[row[x]] : 0;
        size_t at = static_cast<size_t>((y * icon->width + x) * 3);
        px[at] = static_cast<uchar>(rgb >> 16);
        px[at + 1] = static_cast<uchar>(rgb >> 8);
        px[at + 2] = static_cast<uchar>(rgb);
      }
    }
    top->icon_image = std::make_unique<Fl_RGB_Image>(px.data(), icon->width, icon->height, 3);
    top->icon(top->icon_image.get());
  }

  void scroll_bar_changed(const Window& w, int bar) override {
    // A hidden window's bars are set when it is shown: the log's replay at start moves them
    // once for every line.
    if (!w.visible)
      return;
    if (TopWindow* top = top_of(w.handle))
      show_bar(*top, w, bar);
  }

  bool outer_rect(const Window& w, RECT* rect) override {
    TopWindow* top = top_of(w.handle);
    if (!top) {
      *rect = w.normal;
      return true;
    }
    *rect = RECT{top->x(), top->y(), top->x() + top->w(), top->y() + top->h()};
    return true;
  }

  bool client_size(const Window& w, int* width, int* height) override {
    TopWindow* top = top_of(w.handle);
    if (!top) {
      *width = *height = 0;
      return true;
    }
    Layout l = layout(w, top->w(), top->h(), kMenuHeight);
    *width = l.client.right - l.client.left;
    *height = l.client.bottom - l.client.top;
    return true;
  }

  bool dialog_opened(const Window& dialog, const res::Dialog& d) override {
    fl_font(kDialogFont, kDialogFontSize);
    double bx = fl_width("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") / 52.0;
    int by = fl_height();
    auto px = [bx](int du) { return static_cast<int>(std::lround(du * bx / 4.0)); };
    auto py = [by](int du) { return du * by / 8; };
    auto* win = new DialogWindow(dialog.handle, nullptr, dialog.owner, px(d.w), py(d.h));
    win->copy_label(dialog.text.c_str());
    for (int i = 0; i < d.count && d.controls; ++i) {
      const res::DialogControl& c = d.controls[i];
      Fl_Widget* widget = nullptr;
      if (c.kind == res::ControlKind::PushButton) {
        widget = new Fl_Button(px(c.x), py(c.y), px(c.w), py(c.h));
        if (c.id == IDOK)
          static_cast<Fl_Button*>(widget)->shortcut(FL_Enter);
        widget->callback(button_pressed, reinterpret_cast<void*>(static_cast<intptr_t>(c.id)));
      } else {
        auto* box = new Fl_Box(px(c.x), py(c.y), px(c.w), py(c.h));
        box->box(c.border ? FL_BORDER_BOX : FL_NO_BOX);
        Fl_Align align =
            c.kind == res::ControlKind::StaticCentred ? FL_ALIGN_CENTER : FL_ALIGN_LEFT;
        box->align(align | FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_TOP);
        widget = box;
      }
      widget->copy_label(c.text ? c.text : "");
      widget->labelfont(kDialogFont);
      widget->labelsize(kDialogFontSize);
    }
    open_modal(win, dialog.handle);
    return true;
  }

  void box_closed(const windowing::Modal& box) override {
    for (auto it = toolkit_windows.begin(); it != toolkit_windows.end(); ++it) {
      auto* dialog = dynamic_cast<DialogWindow*>(it->second);
      if (dialog && dialog->box == &box) {
        drop_toolkit_window(it);
        return;
      }
    }
  }

  void wait(double seconds) override {
    // The toolkit's own wait knows only its connection: the watched descriptors share one poll
    // with it, and what came on the connection is handled at once.
    Fl::check();
    if (XEventsQueued(fl_display, QueuedAlready) == 0)
      wait_for_fds(seconds, ConnectionNumber(fl_display));
    Fl::check();
  }

 protected:
  void drop_window(HWND hwnd) override {
    auto it = toolkit_windows.find(hwnd);
    if (it != toolkit_windows.end())
      drop_toolkit_window(it);
  }

  void paint_text(HWND hwnd, int x, int y, const char* text, int count, COLORREF fg,
                  COLORREF bg) override {
    TopWindow* top = top_of(hwnd);
    if (!top)
      return;
    Fl_Offscreen buffer = top->client->buffer();
    std::string shown = displayable(text, count);
    draw_into(buffer, [&] {
      fl_font(kFont, kFontSize);
      fl_color(colour_of(bg));
      fl_rectf(x, y, count * cell_width(), fl_height());
      fl_color(colour_of(fg));
      fl_draw(shown.c_str(), static_cast<int>(shown.size()), x, y + fl_height() - fl_descent());
    });
    top->client->redraw();
  }

  TextMetrics measure(const char*, int count) const override {
    fl_font(kFont, kFontSize);
    return TextMetrics{count * cell_width(), fl_height()};
  }

  void fill(HWND hwnd, const RECT& rect, COLORREF colour) override {
    TopWindow* top = top_of(hwnd);
    if (!top)
      return;
    Fl_Offscreen buffer = top->client->buffer();
    draw_into(buffer, [&] {
      fl_color(colour_of(colour));
      fl_rectf(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    });
    top->client->redraw();
  }

  void move_contents(HWND hwnd, int dx, int dy, COLORREF colour) override {
    if (TopWindow* top = top_of(hwnd))
      top->client->scroll(dx, dy, colour);
  }

  int metric(int index) const override {
    switch (index) {
      case SM_CXSCREEN:
        return Fl::w();
      case SM_CYSCREEN:
        return Fl::h();
      case SM_CYCAPTION:
        return 0;  // the window manager's title bar lies outside our window
      case SM_CYMENU:
        return kMenuHeight;
      default:
        return 0;
    }
  }

  bool show_box(windowing::Modal& box, HWND owner, const std::string& caption,
                const std::string& text) override {
    fl_font(kDialogFont, kDialogFontSize);
    int tw = 0, th = 0;
    fl_measure(text.c_str(), tw, th, 0);
    int w = std::max(220, tw + 40), h = th + 80;
    auto* win = new DialogWindow(0, &box, owner, w, h);
    win->copy_label(caption.c_str());
    auto* label = new Fl_Box(10, 10, w - 20, th + 20);
    label->copy_label(text.c_str());
    label->labelsize(kDialogFontSize);
    auto* ok = new Fl_Button(w / 2 - 35, h - 40, 70, 28, "OK");
    ok->shortcut(FL_Enter);
    ok->callback(button_pressed, reinterpret_cast<void*>(static_cast<intptr_t>(IDOK)));
    open_modal(win, next_box_key++);
    return true;
  }

 public:
  std::string describe() override {
    std::string out = "screen: x11\n";
    for (auto& [hwnd, win] : toolkit_windows) {
      out += "window " + std::to_string(hwnd) + ": " + (win->label() ? win->label() : "") + "\n";
      out += "  shown: " + std::to_string(win->shown() ? 1 : 0) +
             " visible: " + std::to_string(win->visible() ? 1 : 0) + "\n";
      if (win->xclass())
        out += std::string("  class: ") + win->xclass() + "\n";
      if (auto* top = dynamic_cast<TopWindow*>(win))
        describe_menu(top, &out);
      for (int i = 0; i < win->children(); ++i) {
        Fl_Widget* c = win->child(i);
        if (dynamic_cast<Fl_Button*>(c) && c->label())
          out += std::string("  button: ") + c->label() + "\n";
        else if (dynamic_cast<Fl_Box*>(c) && c->label())
          out += std::string("  text: ") + c->label() + "\n";
      }
      if (fl_xid(win))
        out += "  xid: " + std::to_string(static_cast<unsigned long>(fl_xid(win))) + "\n";
    }
    return out;
  }

  bool act(const std::string& action) override {
    if (action.rfind("menu ", 0) == 0)
      return pick_menu(action.substr(5));
    if (action.rfind("press ", 0) == 0)
      return press(action.substr(6));
    if (action.rfind("scroll ", 0) == 0)
      return scroll_bar(std::atoi(action.c_str() + 7));
    return false;
  }

 private:
  void open_modal(DialogWindow* win, uint32_t key) {
    win->end();
    win->xclass(program_name());
    win->set_modal();
    win->callback(close_asked);
    toolkit_windows[key] = win;
    win->show();
    make_dialog_of_window_manager(win);
  }

  /// The owner's toolkit window when it is on screen; else the root window, which makes a
  /// box without owner (the "Fatal Error" box) transient for the program as a whole.
  ::Window owner_xid(const DialogWindow* dialog) {
    auto it = dialog->owner ? toolkit_windows.find(dialog->owner) : toolkit_windows.end();
    if (it != toolkit_windows.end() && it->second->shown() && fl_xid(it->second))
      return fl_xid(it->second);
    return RootWindow(fl_display, fl_screen);
  }

  /// Tells the window manager that a dialog or box is one: transient for its owner, of the
  /// dialog type, and with a frame that neither minimizes nor maximizes. A window manager
  /// reads these when it takes a window on, so the window goes through a withdraw and map.
  void make_dialog_of_window_manager(DialogWindow* win) {
    ::Window xid = fl_xid(win);
    if (!xid)
      return;
    XWithdrawWindow(fl_display, xid, fl_screen);
    XSetTransientForHint(fl_display, xid, owner_xid(win));
    Atom type = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(fl_display, xid, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dialog), 1);
    // Motif hints: functions move and close; decorations border, title and window menu.
    long hints[5] = {1 | 2, 4 | 32, 2 | 8 | 16, 0, 0};
    Atom motif = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(fl_display, xid, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
    XMapRaised(fl_display, xid);
    XFlush(fl_display);
  }

  void describe_menu(TopWindow* top, std::string* out) {
    if (!top->menu_bar || !top->menu_bar->menu())
      return;
    for (const Fl_Menu_Item* m = top->menu_bar->menu(); m && (m->text || m->flags); ++m) {
      if (!m->text)
        continue;
      *out += std::string("  menu: ") + m->text + (m->submenu() ? " >" : "") + "\n";
    }
  }

  bool pick_menu(const std::string& label) {
    for (auto& [hwnd, win] : toolkit_windows) {
      auto* top = dynamic_cast<TopWindow*>(win);
      if (!top || !top->menu_bar)
        continue;
      for (const Fl_Menu_Item* m = top->menu_bar->menu(); m && (m->text || m->flags); ++m) {
        if (m->text && label == m->text && m->callback_) {
          top->menu_bar->picked(m);
          return true;
        }
      }
    }
    return false;
  }

  /// Moves the first window's vertical scroll bar line by line, as its arrows do.
  bool scroll_bar(int lines) {
    for (auto& [hwnd, win] : toolkit_windows) {
      auto* top = dynamic_cast<TopWindow*>(win);
      if (!top || !top->vbar)
        continue;
      for (int i = 0; i < std::abs(lines); ++i) {
        top->vbar->value(top->vbar->value() + (lines < 0 ? -1 : 1));
        top->vbar->do_callback();
      }
      return true;
    }
    return false;
  }

  bool press(const std::string& label) {
    for (auto it = toolkit_windows.rbegin(); it != toolkit_windows.rend(); ++it) {
      Fl_Window* win = it->second;
      for (int i = 0; i < win->children(); ++i) {
        Fl_Widget* c = win->child(i);
        if (dynamic_cast<Fl_Button*>(c) && c->label() && label == c->label()) {
          c->do_callback();
          return true;
        }
      }
    }
    return false;
  }
};

}  // namespace

namespace {

/// A second start asked for the main window: shown as a restore from the minimized state
/// would, so that the view follows the end of the log again; then raised.
void show_requested(int fd) {
  if (!take_show_request(fd))
    return;
  HWND main = main_window();
  Window* w = find_window(main);
  if (!w)
    return;
  if (!w->visible || w->iconic)
    ShowWindow(main, SW_RESTORE);
  if (TopWindow* top = top_of(main))
    top->show();
}

void answer_show_requests() {
  std::string address =
      running_address(profile_folder([](const char* n) { return std::getenv(n); }));
  int fd = listen_as_running(address);
  if (fd >= 0)
    watch_fd(fd, FdWait::readable, [fd] { show_requested(fd); });
  else
    say(std::string(program_name()) + ": " + address +
        " is taken by another program: a second start cannot show this window");
}

}  // namespace

// A request about a window that the server has already forgotten is no reason to stop.
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

// A logout or a server that went away: Xlib ends the program when this returns, so it does not.
int on_display_lost(Display*) {
  display_lost();
}

struct _XDisplay* toolkit_display() {
  return fl_display;
}

std::unique_ptr<Screen> make_x11_screen() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display)
    return nullptr;
  // The toolkit would end the program when the display cannot be reached: open it here and
  // hand it over. A server that is busy may refuse a first attempt.
  Display* d = nullptr;
  for (int attempt = 0; attempt < 5 && !d; ++attempt) {
    d = XOpenDisplay(display);
    if (!d)
      usleep(200 * 1000);
  }
  if (!d)
    return nullptr;
  setlocale(LC_CTYPE, "");
  XSetLocaleModifiers("@im=");
  XSetErrorHandler(ignore_x_error);
  fl_open_display(d);
  // The toolkit's own handler ends the program at once; ours runs the stop sequence first.
  XSetIOErrorHandler(on_display_lost);
  // A program that replaces this one must not keep our connection, nor our windows, open.
  int fd = ConnectionNumber(fl_display);
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  Fl::visual(FL_RGB);
  Fl::set_labeltype(kMenuLabel, draw_menu_label, measure_menu_label);
  answer_show_requests();
  return std::make_unique<X11Screen>();
}

}  // namespace host
