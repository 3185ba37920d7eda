// The desktop of an X display: the other clients' top-level windows, read from the server once
// and kept current from its events (a title read is as fresh as the last event), asked to close
// through WM_DELETE_WINDOW and ended by XKillClient. A task is one X client: the client part of
// its windows' ids.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/host/host_cp1252.h"
#include "platform/host/host_desktop.h"
#include "platform/host/host_events.h"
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
/// Each handle may carry a pointer to what its owner keeps of the key, found with it at once.
template <class Key, class Value = void>
class HandleTable {
 public:
  uint16_t handle_for(Key key, Value* value = nullptr) {
    auto found = by_key_.find(key);
    if (found != by_key_.end())
      return found->second;
    if (by_key_.size() >= kSlots)
      return 0;
    do {
      next_ = static_cast<uint16_t>(next_ + 1);
      if (next_ < kFirstDesktopHandle)
        next_ = kFirstDesktopHandle;
    } while (used_[next_ - kFirstDesktopHandle]);
    used_[next_ - kFirstDesktopHandle] = true;
    keys_[next_ - kFirstDesktopHandle] = key;
    values_[next_ - kFirstDesktopHandle] = value;
    by_key_[key] = next_;
    return next_;
  }
  bool find(uint16_t handle, Key* key) const {
    if (handle < kFirstDesktopHandle || !used_[handle - kFirstDesktopHandle])
      return false;
    *key = keys_[handle - kFirstDesktopHandle];
    return true;
  }
  Value* value_of(uint16_t handle) const {
    if (handle < kFirstDesktopHandle || !used_[handle - kFirstDesktopHandle])
      return nullptr;
    return values_[handle - kFirstDesktopHandle];
  }
  void erase(Key key) {
    auto found = by_key_.find(key);
    if (found == by_key_.end())
      return;
    used_[found->second - kFirstDesktopHandle] = false;
    by_key_.erase(found);
  }

 private:
  static constexpr size_t kSlots = 0x10000u - kFirstDesktopHandle;
  // A handle is an index: the scan looks one up for every window.
  std::vector<Key> keys_ = std::vector<Key>(kSlots);
  std::vector<bool> used_ = std::vector<bool>(kSlots);
  std::vector<Value*> values_ = std::vector<Value*>(kSlots);
  std::unordered_map<Key, uint16_t> by_key_;
  uint16_t next_ = kFirstDesktopHandle - 1;
};

/// What the desktop knows of one window of another client, kept current from its events.
struct Known {
  ::Window id = 0;  std::string title;  ///< in Windows-1252
  XWindow owner = 0;  ///< WM_TRANSIENT_FOR
  bool takes_delete = false;
  bool ours = false;
  bool mapped = false;
  bool override_redirect = false;
  bool has_wm_state = false;
  /// Which of the above an event has made stale: read again when next asked for.
  unsigned stale = 0;
  /// Its place among the faces of the last list of top windows, when it was on it.
  uint32_t face = ~uint32_t{0};
};

/// What a scan reads of one window of the list of top windows, kept in the list's order and
/// beside the others, its title in one text with theirs: a scan of many windows that come in
/// that order reads two runs of memory instead of a table entry and a title apiece, which
/// after the monitor's sleep between two scans are each a miss in every cache.
struct Face {
  HWND hwnd = 0;
  HWND owner = 0;  ///< once owner_read
  bool owner_read = false;
  uint32_t title_at = 0;  ///< in the faces' text
  uint32_t title_size = 0;
};

enum Stale : unsigned {
  kTitle = 1,
  kOwner = 2,
  kProtocols = 4,
  kOwnership = 8,
  kWmState = 16,
  kAll = 31,
};

class X11Desktop : public Desktop {
 public:
  X11Desktop(Display* dpy, const std::vector<Display*>& ours) : dpy_(dpy) {
    root_ = DefaultRootWindow(dpy_);
    mask_ = x11_resource_mask(dpy_);
    pid_ = static_cast<unsigned long>(getpid());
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
    // The root tells of a new stacking list (or a window manager that comes or goes) and,
    // without a window manager, of its children made, mapped, restacked and destroyed.
    XSelectInput(dpy_, root_, PropertyChangeMask | SubstructureNotifyMask);
    XFlush(dpy_);
    watch_fd(ConnectionNumber(dpy_), FdWait::readable, [this] { take_events(); });
  }
  ~X11Desktop() override {
    if (!lost_)
      unwatch_fd(ConnectionNumber(dpy_));
    // Still quiet while it closes: a lost connection fails once more on the way.
    XCloseDisplay(dpy_);
    quiet_displays().erase(dpy_);
  }

  std::vector<HWND> top_windows() override { return current_list(); }

  void append_top_windows(std::vector<HWND>& list) override {
    const std::vector<HWND>& listed = current_list();
    list.insert(list.end(), listed.begin(), listed.end());
  }

  bool is_window(HWND hwnd) override {
    take_events_now_and_then();
    return face(hwnd) != nullptr || lookup(hwnd) != nullptr;
  }

  std::string text(HWND hwnd) override {
    take_events_now_and_then();
    if (const Face* f = face(hwnd))
      return std::string(face_title(*f));
    Known* k = lookup(hwnd);
    return k ? k->title : "";
  }

  int copy_title(HWND hwnd, char* buffer, int max_count) override {
    take_events_now_and_then();
    if (const Face* f = face(hwnd))
      return windowing::copy_text(face_title(*f), buffer, max_count);
    Known* k = lookup(hwnd);
    return windowing::copy_text(k ? std::string_view(k->title) : std::string_view(), buffer,
                                max_count);
  }

  HWND related(HWND hwnd, UINT cmd) override {
    // X11 tells nothing of a program's inner widgets: no child or sibling the Parts could
    // read. The owner is the window this one is transient for.
    if (cmd != GW_OWNER)
      return 0;
    Face* f = face(hwnd);
    if (f && f->owner_read)
      return f->owner;
    HWND owner = owner_of(hwnd);
    // Kept unless finding it read something (a new owner followed): the faces wait for the
    // next list then.
    if (f && faces_generation_ == generation_) {
      f->owner = owner;
      f->owner_read = true;
    }
    return owner;
  }

  HTASK task(HWND hwnd) override {
    XWindow x = 0;
    Known* k = windows_.find(hwnd, &x) ? known(x) : nullptr;
    if (!k || k->ours)
      return 0;
    task_windows_[x & ~mask_] = x;
    return tasks_.handle_for(x & ~mask_);
  }

  HMENU menu(HWND) override { return 0; }
  HMENU sub_menu(HMENU, int) override { return 0; }
  std::string menu_string(HMENU, UINT, UINT) override { return ""; }

  bool request_close(HWND hwnd) override {
    XWindow x = 0;
    take_events();
    Known* k = windows_.find(hwnd, &x) ? known(x) : nullptr;
    if (!k || k->ours)
      return false;
    // A window that does not take the request stays, as a program that ignores WM_CLOSE.
    if (k->takes_delete)
      send_delete(x);
    return true;
  }

  void end_task(HTASK task) override {
    XID client = 0;
    take_events();
    if (lost_ || !tasks_.find(task, &client) || own_clients_.count(client))
      return;
    XWindow x = live_window_of(client);
    if (!x)
      return;
    XKillClient(dpy_, x);
    XSync(dpy_, False);
  }

  unsigned long requests_sent() const override { return lost_ ? 0 : XNextRequest(dpy_) - 1; }

 private:
  static void on_connection_lost(Display*, void* self) {
    auto* desktop = static_cast<X11Desktop*>(self);
    if (!desktop->lost_)
      unwatch_fd(ConnectionNumber(desktop->dpy_));
    desktop->lost_ = true;
    ++desktop->generation_;
    desktop->info_.clear();
    desktop->stacking_.clear();
  }

  /// The handle of the window `hwnd` is transient for, followed from then on; 0 for none.
  HWND owner_of(HWND hwnd) {
    Known* k = lookup(hwnd);
    if (!k || k->owner == 0 || k->owner == root_)
      return 0;
    XWindow owner = k->owner;
    Known* o = track(owner);
    if (!o || o->ours)
      return 0;
    return windows_.handle_for(owner, o);
  }

  /// The top windows as they are now: the list made last while nothing has come or been read
  /// since, else a new one.
  const std::vector<HWND>& current_list() {
    take_events();
    if (lost_) {
      listed_.clear();
      return listed_;
    }
    if (generation_ == listed_generation_ && !wm_stale_ && !stacking_stale_) {
      // A scan asks in the list's order from its top: its first call finds its face at once,
      // not through the handle's entry (after the sleep between two scans, two misses).
      last_face_ = 0;
      return listed_;
    }
    if (wm_stale_)
      look_for_wm();
    if (stacking_stale_)
      read_stacking();
    listed_.clear();
    for (XWindow x : stacking_) {
      Known* k = known(x);
      if (k && !k->ours && (wm_ || is_client_window(*k)))
        if (HWND h = windows_.handle_for(x, k))
          listed_.push_back(h);
    }
    listed_generation_ = generation_;
    make_faces();
    return listed_;
  }

  // ---- The faces of the list -------------------------------------------------------------------

  /// The faces of the windows just listed, in the list's order.
  void make_faces() {
    faces_.clear();
    face_titles_.clear();
    for (HWND h : listed_) {
      Known* k = windows_.value_of(h);
      k->face = static_cast<uint32_t>(faces_.size());
      faces_.push_back({h, 0, false, static_cast<uint32_t>(face_titles_.size()),
                        static_cast<uint32_t>(k->title.size())});
      face_titles_ += k->title;
    }
    faces_generation_ = generation_;
    last_face_ = 0;
  }

  /// The face of a listed window while nothing has come or been read since the list was made
  /// (each would be read again from what is known then); null otherwise. The calls of a scan
  /// come in the list's order: the face asked for last and the one after it are looked at
  /// before the handle's entry.
  Face* face(HWND hwnd) {
    if (faces_generation_ != generation_ || lost_)
      return nullptr;
    size_t i = last_face_;
    if (i < faces_.size() && faces_[i].hwnd != hwnd)
      ++i;
    if (i >= faces_.size() || faces_[i].hwnd != hwnd) {
      const Known* k = windows_.value_of(hwnd);
      if (!k || k->face >= faces_.size() || faces_[k->face].hwnd != hwnd)
        return nullptr;
      i = k->face;
    }
    last_face_ = i;
    return &faces_[i];
  }

  std::string_view face_title(const Face& f) const {
    return std::string_view(face_titles_).substr(f.title_at, f.title_size);
  }

  // ---- Events ----------------------------------------------------------------------------------

  /// Takes every event that has come on the connection, without waiting and without a request.
  void take_events() {
    last_look_ms_ = coarse_ms();
    calls_since_look_ = 0;
    while (!lost_ && XEventsQueued(dpy_, QueuedAfterReading) > 0) {
      XEvent event;
      XNextEvent(dpy_, &event);
      take(event);
    }
  }

  /// The calls of one scan come in a burst after its list of top windows, which reads the
  /// connection: it is read again once 10 ms have passed since. The clock is looked at every
  /// 16th call only: read at each one it cost as much as the answers of a scan.
  void take_events_now_and_then() {
    if (++calls_since_look_ % kCallsBetweenLooks == 0 && coarse_ms() - last_look_ms_ > 10)
      take_events();
  }

  /// Milliseconds of a clock that is read without a call to the system, to a few ms.
  static int64_t coarse_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  }

  /// What is known of the window of a handle (the handle carries it), read again where an
  /// event made it stale.
  Known* lookup(HWND hwnd) {
    Known* k = windows_.value_of(hwnd);
    if (!k || lost_)
      return nullptr;
    if (k->stale)
      read_stale(k->id, *k);
    return k;
  }

  void take(const XEvent& event) {
    ++generation_;
    switch (event.type) {
      case PropertyNotify:
        property_changed(event.xproperty.window, event.xproperty.atom);
        break;
      case CreateNotify:
      case ReparentNotify:
      case CirculateNotify:
      case ConfigureNotify:
        // Without a window manager the root's children and their stacking; with one, the
        // stacking list tells.
        if (event.xany.window == root_ && !wm_)
          stacking_stale_ = true;
        break;
      case DestroyNotify:
        forget(event.xdestroywindow.window);
        break;
      case MapNotify:
      case UnmapNotify:
        if (auto found = info_.find(event.xany.type == MapNotify ? event.xmap.window
                                                                  : event.xunmap.window);
            found != info_.end())
          found->second.mapped = event.type == MapNotify;
        break;
      default:
        break;
    }
  }

  void property_changed(XWindow x, Atom name) {
    if (x == root_) {
      if (name == atom("_NET_CLIENT_LIST_STACKING") || name == atom("_NET_CLIENT_LIST"))
        stacking_stale_ = true;
      if (name == atom("_NET_SUPPORTING_WM_CHECK"))
        wm_stale_ = true;
      return;
    }
    auto found = info_.find(x);
    if (found == info_.end())
      return;
    unsigned& stale = found->second.stale;
    if (name == atom("_NET_WM_NAME") || name == XA_WM_NAME)
      stale |= kTitle;
    else if (name == XA_WM_TRANSIENT_FOR)
      stale |= kOwner;
    else if (name == atom("WM_PROTOCOLS"))
      stale |= kProtocols;
    else if (name == atom("_NET_WM_PID") || name == XA_WM_CLIENT_MACHINE)
      stale |= kOwnership;
    else if (name == atom("WM_STATE"))
      stale |= kWmState;
  }

  /// A destroyed window's handle goes, and its client's task with the client's last window.
  void forget(XWindow x) {
    if (x == wm_check_)
      wm_stale_ = true;
    if (!info_.erase(x))
      return;
    windows_.erase(x);
    stacking_.erase(std::remove(stacking_.begin(), stacking_.end(), x), stacking_.end());
    XID client = x & ~mask_;
    for (const auto& [other, k] : info_)
      if ((other & ~mask_) == client)
        return;
    tasks_.erase(client);
    task_windows_.erase(client);
  }

  // ---- The cache -------------------------------------------------------------------------------

  /// What is known of a window still there, read again where an event made it stale.
  Known* known(XWindow x) {
    auto found = info_.find(x);
    if (found == info_.end() || lost_)
      return nullptr;
    Known& k = found->second;
    if (k.stale)
      read_stale(x, k);
    return &k;
  }

  /// Starts to follow a window: its events first, then what it has now, so that no change
  /// falls between the two. Null when the window is gone.
  Known* track(XWindow x) {
    if (lost_)
      return nullptr;
    if (info_.count(x))
      return known(x);
    XSelectInput(dpy_, x, PropertyChangeMask | StructureNotifyMask);
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, x, &a))
      return nullptr;
    Known& k = info_[x];
    k.id = x;
    k.mapped = a.map_state != IsUnmapped;
    k.override_redirect = a.override_redirect;
    k.stale = kAll;
    return known(x);
  }

  void read_stale(XWindow x, Known& k) {
    unsigned stale = k.stale;
    k.stale = 0;
    ++generation_;
    if (stale & kTitle)
      k.title = title_of(x);
    if (stale & kOwner) {
      XWindow owner = 0;
      k.owner = XGetTransientForHint(dpy_, x, &owner) ? owner : 0;
    }
    if (stale & kProtocols)
      k.takes_delete = takes_delete(x);
    if (stale & kOwnership)
      k.ours = ours(x);
    if (stale & kWmState)
      k.has_wm_state = !items(x, "WM_STATE", atom("WM_STATE")).empty();
  }

  /// A window manager that keeps the EWMH lists: its check window names itself.
  void look_for_wm() {
    wm_stale_ = false;
    stacking_stale_ = true;
    wm_check_ = 0;
    std::vector<unsigned long> check = items(root_, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.empty()) {
      wm_ = false;
      return;
    }
    // Its end (the check window destroyed) tells that it has gone.
    XSelectInput(dpy_, check[0], StructureNotifyMask);
    std::vector<unsigned long> self = items(check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    wm_ = !self.empty() && self[0] == check[0];
    if (wm_)
      wm_check_ = check[0];
  }

  /// The windows topmost first: the managed ones from the stacking list (bottom to top), or
  /// without a window manager the root's children.
  void read_stacking() {
    stacking_stale_ = false;
    std::vector<XWindow> list = wm_ ? managed_windows() : root_children();
    stacking_.clear();
    for (XWindow x : list)
      if (track(x))
        stacking_.push_back(x);
  }

  std::vector<XWindow> managed_windows() {
    std::vector<unsigned long> list = items(root_, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    if (list.empty())
      list = items(root_, "_NET_CLIENT_LIST", XA_WINDOW);
    std::vector<XWindow> tops;
    std::set<XWindow> seen;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      if (seen.insert(*it).second)
        tops.push_back(*it);
    return tops;
  }

  std::vector<XWindow> root_children() {
    XWindow root = 0, parent = 0;
    XWindow* children = nullptr;
    unsigned int count = 0;
    std::vector<XWindow> list;
    if (!XQueryTree(dpy_, root_, &root, &parent, &children, &count))
      return list;
    for (unsigned int i = count; i-- > 0;) list.push_back(children[i]);
    if (children)
      XFree(children);
    return list;
  }

  /// Without a window manager: a mapped root child that a client put up as its window
  /// (WM_STATE or a name); menus and other override-redirect windows are not among them.
  static bool is_client_window(const Known& k) {
    return k.mapped && !k.override_redirect && (k.has_wm_state || !k.title.empty());
  }

  // ---- Reading the server ----------------------------------------------------------------------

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

  std::string title_of(XWindow x) {
    Atom type = 0;
    std::string utf8 = property(x, atom("_NET_WM_NAME"), atom("UTF8_STRING"), &type);
    if (!utf8.empty())
      return cp1252_from_utf8(utf8);
    return old_style_name(x);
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

  /// A window of this process: made on one of our connections, or carrying our process id
  /// from this machine.
  bool ours(XWindow x) {
    if (own_clients_.count(x & ~mask_))
      return true;
    std::vector<unsigned long> pid = items(x, "_NET_WM_PID", XA_CARDINAL);
    if (pid.empty() || pid[0] != pid_)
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

  /// The window of the client that its task was asked for, or any other still there.
  XWindow live_window_of(XID client) {
    auto asked = task_windows_.find(client);
    if (asked != task_windows_.end()) {
      Known* k = known(asked->second);
      if (k && !k->ours)
        return asked->second;
    }
    for (auto& [x, k] : info_)
      if ((x & ~mask_) == client && !k.ours)
        return x;
    return 0;
  }

  Display* dpy_;
  XWindow root_ = 0;
  XID mask_ = 0;
  unsigned long pid_ = 0;
  std::set<XID> own_clients_;
  std::string host_name_;
  bool lost_ = false;
  std::map<std::string, Atom> atoms_;
  HandleTable<XWindow, Known> windows_;
  HandleTable<XID> tasks_;
  std::unordered_map<XWindow, Known> info_;  ///< every window followed, until destroyed
  std::vector<XWindow> stacking_;        ///< the top-level windows, topmost first
  bool stacking_stale_ = true;
  bool wm_stale_ = true;
  bool wm_ = false;
  XWindow wm_check_ = 0;
  std::map<XID, XWindow> task_windows_;  ///< per client, the window its task was asked for
  int64_t last_look_ms_ = 0;
  static constexpr unsigned kCallsBetweenLooks = 16;
  unsigned calls_since_look_ = 0;  ///< since the connection was last read

  /// Counts what came or was read since; the last list of top windows stands while it is the
  /// same.
  uint64_t generation_ = 0;
  uint64_t listed_generation_ = ~uint64_t{0};
  std::vector<HWND> listed_;
  /// The faces of the windows of listed_, good while generation_ is faces_generation_.
  std::vector<Face> faces_;
  std::string face_titles_;
  uint64_t faces_generation_ = ~uint64_t{0};
  size_t last_face_ = 0;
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
