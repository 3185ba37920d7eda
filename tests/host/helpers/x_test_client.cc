// A small X client for the desktop tests, for what Debian's clients cannot do: a window
// transient for another, one that ignores WM_DELETE_WINDOW, one without that protocol, a
// title that changes (at each SIGUSR1, to the next title given), a UTF-8 title.
// Usage: x_test_client [--ignore-close] [--no-protocols] [--utf8 | --compound]
//                      [--transient TITLE] TITLE [NEXT_TITLE...]
// With --utf8 the titles go into _NET_WM_NAME and WM_NAME holds "(plain name)"; with
// --compound they go into WM_NAME as COMPOUND_TEXT, as older toolkits write them. Prints
// "ready" once its windows are mapped.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/select.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t next_title_asked = 0;

void on_usr1(int) {
  next_title_asked = 1;
}

struct Options {
  bool ignore_close = false;
  bool protocols = true;
  bool utf8 = false;
  bool compound = false;
  std::string transient;
  std::vector<std::string> titles;
};

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--ignore-close")
      o->ignore_close = true;
    else if (a == "--no-protocols")
      o->protocols = false;
    else if (a == "--utf8")
      o->utf8 = true;
    else if (a == "--compound")
      o->compound = true;
    else if (a == "--transient" && i + 1 < argc)
      o->transient = argv[++i];
    else
      o->titles.push_back(a);
  }
  return !o->titles.empty();
}

void set_title(Display* d, Window w, const std::string& title, bool utf8, bool compound) {
  if (compound) {
    char* list[] = {const_cast<char*>(title.c_str())};
    XTextProperty text{};
    if (Xutf8TextListToTextProperty(d, list, 1, XCompoundTextStyle, &text) >= Success) {
      XSetWMName(d, w, &text);
      XFree(text.value);
    }
  } else if (utf8) {
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False),
                    XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XStoreName(d, w, "(plain name)");
  } else {
    XStoreName(d, w, title.c_str());
  }
  XFlush(d);
}

Window make_window(Display* d, const Options& o, const std::string& title, Window owner) {
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 80, 1, 0, 0xFFFFFF);
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  XTextProperty machine{};
  char* host_list[] = {host};
  XStringListToTextProperty(host_list, 1, &machine);
  XSetWMClientMachine(d, w, &machine);
  XFree(machine.value);
  long pid = getpid();
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  if (o.protocols) {
    Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, w, &del, 1);
  }
  if (owner)
    XSetTransientForHint(d, w, owner);
  set_title(d, w, title, o.utf8 && !owner, o.compound && !owner);
  XMapWindow(d, w);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fputs("usage: x_test_client [options] TITLE [NEXT_TITLE...]\n", stderr);
    return 2;
  }
  setlocale(LC_ALL, "C.UTF-8");  // the titles given are UTF-8
  Display* d = XOpenDisplay(nullptr);
  if (!d)
    return 1;
  std::signal(SIGUSR1, on_usr1);
  Window main = make_window(d, o, o.titles[0], 0);
  if (!o.transient.empty())
    make_window(d, o, o.transient, main);
  XSync(d, False);
  std::puts("ready");
  std::fflush(stdout);
  size_t shown = 0;
  Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  for (;;) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == ClientMessage && e.xclient.message_type == protocols && !o.ignore_close)
        return 0;
    }
    if (next_title_asked) {
      next_title_asked = 0;
      if (shown + 1 < o.titles.size()) {
        set_title(d, main, o.titles[++shown], o.utf8, o.compound);
        // Once this is out, the server has made the change.
        XSync(d, False);
        std::printf("titled %s\n", o.titles[shown].c_str());
        std::fflush(stdout);
      }
    }
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(d), &fds);
    timeval tv{0, 50 * 1000};
    select(ConnectionNumber(d) + 1, &fds, nullptr, nullptr, &tv);
  }
}
