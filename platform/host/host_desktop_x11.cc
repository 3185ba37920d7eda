// The desktop of an X display: the other clients' top-level windows, read from the server at
// each call (titles change while a program runs), asked to close through WM_DELETE_WINDOW and
// ended by XKillClient. A task is one X client: the client part of its windows' ids.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/host/host_cp1252.h"
#include "platform/host/host_desktop.h"
#include "platform/host/host_x11_clients.h"

namespace host {
namespace {

using XWindow = ::Window;

/// The displays whose request errors (a window gone between two calls) are answered here;
/// the others go on to the handler that was there before.
std::set<Display*>& quiet_displays() {
  static std::set<Display*> set;
  return set;
}
XErrorHandler earlier_handler = nullptr;
XIOErrorHandler earlier_io_handler = nullptr;

int on_x_error(Display* dpy, XErrorEvent* event) {
  if (quiet_displays().count(dpy) || !earlier_handler)
    return 0;
  return earlier_handler(dpy, event);
}

// Returning hands the lost connection to its exit handler, which ends no program.
int on_io_error(Display* dpy) {
  if (quiet_displays().count(dpy) || !earlier_io_handler)
    return 0;
  return earlier_io_handler(dpy);
}

/// Handles from the upper half of the 16-bit range, each new one past the last, so that a
/// handle comes back only long after its window has gone.
template <class Key>
class HandleTable {
 public:
  uint16_t handle_for(Key key) {
    auto found = by_key_.find(key);
    if (found != by_key_.end())
      return found->second;
    if (by_handle_.size() >= 0x10000u - kFirstDesktopHandle)
      return 0;
    do {
      next_ = static_cast<uint16_t>(next_ + 1);
      if (next_ < kFirstDesktopHandle)
        next_ = kFirstDesktopHandle;
    } while (by_handle_.count(next_));
    by_handle_[next_] = key;
    by_key_[key] = next_;
    return next_;
  }
  bool find(uint16_t handle, Key* key) const {
    auto found = by_handle_.find(handle);
    if (found == by_handle_.end())
      return false;
    *key = found->second;
    return true;
  }
  template <class Gone>
  void drop_if(Gone gone) {
    for (auto it = by_key_.begin(); it != by_key_.end();) {
      if (gone(it->first)) {
        by_handle_.erase(it->second);
        it = by_key_.erase(it);
      } else {
        ++it;
      }
    }
  }

 private:
  std::map<uint16_t, Key> by_handle_;
  std::map<Key, uint16_t> by_key_;
  uint16_t next_ = kFirstDesktopHandle - 1;
};

class X11Desktop : public Desktop {
 public:
  X11Desktop(Display* dpy, const std::vector<Display*>& ours) : dpy_(dpy) {
    root_ = DefaultRootWindow(dpy_);
    mask_ = x11_resource_mask(dpy_);
    own_clients_.insert(x11_own_client(dpy_));
    for (Display* d : ours)
      if (d)
        own_clients_.insert(x11_own_client(d));
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) == 0)
      host_name_ = name;
    quiet_displays().insert(dpy_);
    XErrorHandler before = XSetErrorHandler(on_x_error);
    if (before != on_x_error)
      earlier_handler = before;
    XIOErrorHandler io_before = XSetIOErrorHandler(on_io_error);
    if (io_before != on_io_error)
      earlier_io_handler = io_before;
    // A server that goes away leaves an empty desktop, not an ended program.
    XSetIOErrorExitHandler(dpy_, on_connection_lost, this);
  }
  ~X11Desktop() override {
    // Still quiet while it closes: a lost connection fails once more on the way.
    XCloseDisplay(dpy_);
    quiet_displays().erase(dpy_);
  }

  std::vector<HWND> top_windows() override {
    std::vector<HWND> list;
    if (lost_)
      return list;
    std::vector<XWindow> tops = wm_running() ? managed_windows() : mapped_root_children();
    std::set<XWindow> seen;
    for (XWindow x : tops) {
      if (seen.insert(x).second && !ours(x))
        if (HWND h = windows_.handle_for(x))
          list.push_back(h);
    }
    forget_gone(seen);
    return list;
  }

  bool is_window(HWND hwnd) override {
    XWindow x = 0;
    return windows_.find(hwnd, &x) && exists(x);
  }

  std::string text(HWND hwnd) override {
    XWindow x = 0;
    if (!windows_.find(hwnd, &x) || lost_)
      return "";
    Atom type = 0;
    std::string utf8 = property(x, atom("_NET_WM_NAME"), atom("UTF8_STRING"), &type);
    if (!utf8.empty())
      return cp1252_from_utf8(utf8);
    return old_style_name(x);
  }

  HWND related(HWND hwnd, UINT cmd) override {
    XWindow x = 0, owner = 0;
    // X11 tells nothing of a program's inner widgets: no child or sibling the Parts could
    // read. The owner is the window this one is transient for.
    if (cmd != GW_OWNER || lost_ || !windows_.find(hwnd, &x))
      return 0;
    if (!XGetTransientForHint(dpy_, x, &owner) || owner == 0 || owner == root_ || ours(owner))
      return 0;
    return windows_.handle_for(owner);
  }

  HTASK task(HWND hwnd) override {
    XWindow x = 0;
    if (!windows_.find(hwnd, &x) || !exists(x) || ours(x))
      return 0;
    task_windows_[x & ~mask_] = x;
    return tasks_.handle_for(x & ~mask_);
  }

  HMENU menu(HWND) override { return 0; }
  HMENU sub_menu(HMENU, int) override { return 0; }
  std::string menu_string(HMENU, UINT, UINT) override { return ""; }

  bool request_close(HWND hwnd) override {
    XWindow x = 0;
    if (!windows_.find(hwnd, &x) || !exists(x) || ours(x))
      return false;
    // A window that does not take the request stays, as a program that ignores WM_CLOSE.
    if (takes_delete(x))
      send_delete(x);
    return true;
  }

  void end_task(HTASK task) override {
    XID client = 0;
    if (lost_ || !tasks_.find(task, &client) || own_clients_.count(client))
      return;
    XWindow x = live_window_of(client);
    if (!x || ours(x))
      return;
    XKillClient(dpy_, x);
    XSync(dpy_, False);
  }

 private:
  static void on_connection_lost(Display*, void* self) {
    static_cast<X11Desktop*>(self)->lost_ = true;
  }

  Atom atom(const char* name) {
    auto found = atoms_.find(name);
    if (found != atoms_.end())
      return found->second;
    Atom a = XInternAtom(dpy_, name, False);
    atoms_[name] = a;
    return a;
  }

  /// A property's bytes (8-bit) or items (32-bit, as longs); empty when it is not there or is
  /// not of `type` (AnyPropertyType takes any, and tells it in `got_type`).
  std::string property(XWindow x, Atom name, Atom type, Atom* got_type,
                       std::vector<unsigned long>* items = nullptr) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string bytes;
    if (XGetWindowProperty(dpy_, x, name, 0, 1024, False, type, &actual, &format, &count, &after,
                           &data) != Success)
      return bytes;
    if (data && actual != 0 && (type == AnyPropertyType || actual == type)) {
      if (format == 8)
        bytes.assign(reinterpret_cast<char*>(data), count);
      if (format == 32 && items) {
        auto* longs = reinterpret_cast<unsigned long*>(data);
        items->assign(longs, longs + count);
      }
      *got_type = actual;
    }
    if (data)
      XFree(data);
    return bytes;
  }

  std::vector<unsigned long> items(XWindow x, const char* name, Atom type) {
    std::vector<unsigned long> list;
    Atom ignored = 0;
    property(x, atom(name), type, &ignored, &list);
    return list;
  }

  /// WM_NAME in whichever encoding its client chose.
  std::string old_style_name(XWindow x) {
    Atom type = 0;
    std::string bytes = property(x, XA_WM_NAME, AnyPropertyType, &type);
    if (type == atom("UTF8_STRING"))
      return cp1252_from_utf8(bytes);
    if (type != atom("COMPOUND_TEXT"))
      return cp1252_from_latin1(bytes);
    XTextProperty prop{reinterpret_cast<unsigned char*>(bytes.data()), atom("COMPOUND_TEXT"), 8,
                       bytes.size()};
    char** list = nullptr;
    int count = 0;
    std::string text;
    if (Xutf8TextPropertyToTextList(dpy_, &prop, &list, &count) >= Success && list) {
      if (count > 0 && list[0])
        text = cp1252_from_utf8(list[0]);
      XFreeStringList(list);
    }
    return text;
  }

  bool exists(XWindow x) {
    XWindowAttributes attributes;
    return !lost_ && XGetWindowAttributes(dpy_, x, &attributes) != 0;
  }

  /// A window manager that keeps the EWMH lists: its check window names itself.
  bool wm_running() {
    std::vector<unsigned long> check = items(root_, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.empty())
      return false;
    std::vector<unsigned long> self = items(check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return !self.empty() && self[0] == check[0];
  }

  /// The managed windows topmost first: the stacking list is bottom to top.
  std::vector<XWindow> managed_windows() {
    std::vector<unsigned long> list = items(root_, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    if (list.empty())
      list = items(root_, "_NET_CLIENT_LIST", XA_WINDOW);
    return {list.rbegin(), list.rend()};
  }

  /// Without a window manager: the root's mapped children that a client put up as its
  /// windows (WM_STATE or a name), topmost first; menus and other override-redirect windows
  /// are not among them.
  std::vector<XWindow> mapped_root_children() {
    XWindow root = 0, parent = 0;
    XWindow* children = nullptr;
    unsigned int count = 0;
    std::vector<XWindow> list;
    if (!XQueryTree(dpy_, root_, &root, &parent, &children, &count))
      return list;
    for (unsigned int i = count; i-- > 0;)
      if (is_client_window(children[i]))
        list.push_back(children[i]);
    if (children)
      XFree(children);
    return list;
  }

  bool is_client_window(XWindow x) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, x, &a) || a.map_state != IsViewable || a.override_redirect)
      return false;
    Atom type = 0;
    if (!items(x, "WM_STATE", atom("WM_STATE")).empty())
      return true;
    return !property(x, XA_WM_NAME, AnyPropertyType, &type).empty() ||
           !property(x, atom("_NET_WM_NAME"), atom("UTF8_STRING"), &type).empty();
  }

  /// A window of this process: made on one of our connections, or carrying our process id
  /// from this machine.
  bool ours(XWindow x) {
    if (own_clients_.count(x & ~mask_))
      return true;
    std::vector<unsigned long> pid = items(x, "_NET_WM_PID", XA_CARDINAL);
    if (pid.empty() || pid[0] != static_cast<unsigned long>(getpid()))
      return false;
    Atom type = 0;
    std::string machine = property(x, XA_WM_CLIENT_MACHINE, XA_STRING, &type);
    return machine.empty() || machine == host_name_;
  }

  bool takes_delete(XWindow x) {
    Atom* protocols = nullptr;
    int count = 0;
    bool found = false;
    if (XGetWMProtocols(dpy_, x, &protocols, &count)) {
      found =
          std::find(protocols, protocols + count, atom("WM_DELETE_WINDOW")) != protocols + count;
      XFree(protocols);
    }
    return found;
  }

  void send_delete(XWindow x) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = x;
    event.xclient.message_type = atom("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(atom("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, x, False, NoEventMask, &event);
    XFlush(dpy_);
  }

  XWindow live_window_of(XID client) {
    auto asked = task_windows_.find(client);
    if (asked != task_windows_.end() && exists(asked->second))
      return asked->second;
    for (XWindow x : known_)
      if ((x & ~mask_) == client && exists(x))
        return x;
    return 0;
  }

  /// Handles of windows that no longer exist go, and tasks of clients without a window.
  void forget_gone(const std::set<XWindow>& listed) {
    windows_.drop_if([&](XWindow x) { return !listed.count(x) && !exists(x); });
    known_ = listed;
    std::set<XID> clients;
    for (XWindow x : listed) clients.insert(x & ~mask_);
    tasks_.drop_if([&](XID c) { return !clients.count(c); });
    for (auto it = task_windows_.begin(); it != task_windows_.end();)
      it = clients.count(it->first) ? std::next(it) : task_windows_.erase(it);
  }

  Display* dpy_;
  XWindow root_ = 0;
  XID mask_ = 0;
  std::set<XID> own_clients_;
  std::string host_name_;
  bool lost_ = false;
  std::map<std::string, Atom> atoms_;
  HandleTable<XWindow> windows_;
  HandleTable<XID> tasks_;
  std::set<XWindow> known_;              ///< the windows of the last enumeration
  std::map<XID, XWindow> task_windows_;  ///< per client, the window its task was asked for
};

}  // namespace

std::unique_ptr<Desktop> make_x11_desktop(const char* display_name,
                                          const std::vector<_XDisplay*>& ours) {
  Display* dpy = XOpenDisplay(display_name);
  if (!dpy)
    return nullptr;
  // A program that replaces this one must not keep our connection open.
  int fd = ConnectionNumber(dpy);
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  return std::make_unique<X11Desktop>(dpy, ours);
}

}  // namespace host
