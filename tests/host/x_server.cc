// The tests' own X server: Xvfb tells the display it chose on its standard output.
#include "tests/host/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace host_test {
namespace {

// Reads the window manager's list from the root window. A property that is missing or not in
// 32-bit format gives false, so `w` counts as managed only once a manager has written its id
// there.
bool listed(Display* d, Window w) {
  Atom list = XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(d, DefaultRootWindow(d), list, 0, 1024, False, XA_WINDOW, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib hands back format 32 items as an array of longs, even where a long has 64 bits, so a
    // 32-bit type here would step through the ids wrongly.
    auto* ids = reinterpret_cast<unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || ids[i] == w;
  }
  if (data)
    XFree(data);
  return found;
}

/// Openbox has come up once it manages a window that is mapped: windows mapped while it
/// starts may be passed over.
bool wm_manages_windows(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d)
    return false;
  // Each call maps a fresh probe, since one passed over during start-up may never be listed. With
  // 0.5 s per probe, the constructor's 10 s allow about 20 tries.
  Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
  XMapWindow(d, probe);
  XSync(d, False);
  bool managed = eventually([&] { return listed(d, probe); }, 0.5);
  XCloseDisplay(d);
  return managed;
}

}  // namespace

void XServer::round_trip() const {
  if (Display* d = XOpenDisplay(display_.c_str())) {
    XSync(d, False);
    XCloseDisplay(d);
  }
}

OwnXWindow::OwnXWindow(const std::string& display, const std::string& title, bool with_pid) {
  connection_ = XOpenDisplay(display.c_str());
  if (!connection_)
    return;
  Display* d = connection_;
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, 0, 0);
  XStoreName(d, w, title.c_str());
  // A long, not pid_t: Xlib reads format 32 data from an array of longs.
  long pid = getpid();
  if (with_pid)
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
  XMapWindow(d, w);
  XSync(d, False);
}

OwnXWindow::~OwnXWindow() {
  if (connection_)
    XCloseDisplay(connection_);
}

bool installed(const std::string& path) {
  return ::access(path.c_str(), X_OK) == 0;
}

bool eventually(const std::function<bool()>& check, double timeout_s) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (std::chrono::steady_clock::now() < deadline) {
    if (check())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One more look after the deadline, so a zero timeout still asks once and a change during the
  // last sleep counts.
  return check();
}

// Every early return leaves `display_` empty, which is what makes ok() false, even if Xvfb is
// already running.
XServer::XServer(bool window_manager) {
  if (!installed("/usr/bin/Xvfb") || (window_manager && !installed("/usr/bin/openbox")))
    return;
  server_ = std::make_unique<Process>(
      std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24",
                               "-nolisten", "tcp"},
      std::vector<std::string>{}, "");
  std::string number;
  eventually(
      [&] {
        // Output can arrive in pieces: "1" may be the start of "12\n", so the number is taken only
        // once its line has ended.
        std::string out = server_->out();
        if (out.find('\n') == std::string::npos)
          return false;
        number = out.substr(0, out.find('\n'));
        return true;
      },
      10);
  if (number.empty())
    return;
  std::string display = ":" + number;
  if (window_manager) {
    window_manager_ =
        std::make_unique<Process>(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"},
                                  std::vector<std::string>{"DISPLAY=" + display}, "");
    if (!eventually([&] { return wm_manages_windows(display); }, 10))
      return;
  }
  display_ = display;
}

std::vector<std::string> XServer::env(std::vector<std::string> more) const {
  more.insert(more.begin(), "DISPLAY=" + display_);
  return more;
}

void XServer::stop() {
  // The window manager goes first, while its server still runs. `display_` is kept, so ok() stays
  // true after a stop.
  window_manager_.reset();
  server_.reset();
}

}  // namespace host_test
