// USER on the simulated PC: windows, messages, the message loop, placement and message boxes.
#include <algorithm>
#include <cstring>
#include <exception>

#include "platform/common/window_defaults.h"
#include "platform/sim/sim_pc_impl.h"
#include "platform/win.h"

namespace sim {
namespace {

// Keeps the simulated windows and drives a program's message loop on a simulated clock. A handle
// encodes a slot in windows, so window() turns it back into its record, or null once the window is
// gone. GetMessage and modal_loop both draw from next_step, which merges posted messages, the quit
// flag, scheduled actions, paints and timer ticks, and moves the clock when none is ready.
// DispatchMessage hands the result to send, which picks the receiver by window kind. Handlers may
// destroy windows or leave by an exception, hence the repeated lookups and the clean-up in
// destructors.
constexpr HWND kFirstWindow = 0x2000;
constexpr HWND kWindowStep = 4;

std::string text_or_empty(const char* text) {
  return text ? text : "";
}

}  // namespace

// ---- Windows: handles, tree, creation and removal -------------------------------------------

Window* SimPC::Impl::window(HWND hwnd) {
  // Rejects handles below the first one or between two steps: 0x2008 gives slot (0x2008 - 0x2000)
  // / 4 = 2, while 0x2006 gives null. Handle 0 lies below the range, so looking up "no window"
  // gives null too.
  if (hwnd < kFirstWindow || (hwnd - kFirstWindow) % kWindowStep != 0)
    return nullptr;
  size_t index = (hwnd - kFirstWindow) / kWindowStep;
  if (index >= windows.size())
    return nullptr;
  Window& w = windows[index];
  return w.alive ? &w : nullptr;
}

Window* SimPC::Impl::main_window() {
  return window(main_hwnd);
}

HWND SimPC::Impl::new_window(WindowKind kind, const std::string& class_name,
                             const std::string& text, DWORD style, HWND parent, HWND owner) {
  size_t index = windows.size();
  // Handles are 16-bit, which leaves room for (0x10000 - 0x2000) / 4 = 14336 slots. finalize
  // leaves a removed window's slot in place, so removed windows count towards the limit.
  if (index >= (0x10000u - kFirstWindow) / kWindowStep)
    return 0;
  windows.emplace_back();
  Window& w = windows.back();
  w.alive = true;
  w.kind = kind;
  w.handle = static_cast<HWND>(kFirstWindow + index * kWindowStep);
  w.class_name = class_name;
  w.text = text;
  w.style = style;
  w.owner = owner;
  link(w, parent);
  return w.handle;
}

// Appends w to its siblings, or to the top-level list when parent names no live window.
void SimPC::Impl::link(Window& w, HWND parent) {
  Window* p = window(parent);
  w.parent = p ? parent : 0;
  HWND& first = p ? p->first_child : top_first;
  HWND& last = p ? p->last_child : top_last;
  w.prev = last;
  w.next = 0;
  // In an empty list last is 0, which window() turns into null, so the new window becomes the head
  // as well as the tail.
  if (Window* before = window(last))
    before->next = w.handle;
  else
    first = w.handle;
  last = w.handle;
}

void SimPC::Impl::unlink(Window& w) {
  Window* p = window(w.parent);
  HWND& first = p ? p->first_child : top_first;
  HWND& last = p ? p->last_child : top_last;
  // The head moves only when it really names w. A window already out of the list has no neighbours
  // and is neither head nor tail, so unlinking it again changes nothing.
  if (Window* before = window(w.prev))
    before->next = w.next;
  else if (first == w.handle)
    first = w.next;
  if (Window* after = window(w.next))
    after->prev = w.prev;
  else if (last == w.handle)
    last = w.prev;
  w.prev = w.next = 0;
}

// The window, then its children and the windows it owns, each before its own descendants;
// each is marked as being destroyed as it is found.
void SimPC::Impl::collect_tree(HWND hwnd, std::vector<HWND>* out) {
  Window* w = window(hwnd);
  // The mark keeps a window from being listed twice and ends the recursion even if owner links
  // form a loop.
  if (!w || w->destroying)
    return;
  w->destroying = true;
  out->push_back(hwnd);
  for (HWND c = w->first_child; c; c = window(c) ? window(c)->next : 0) collect_tree(c, out);
  if (w->parent != 0)
    return;  // only top-level windows own others
  for (Window& other : windows)
    if (other.alive && other.owner == hwnd && other.parent == 0)
      collect_tree(other.handle, out);
}

// Children go first, which also catches those a WM_DESTROY handler created after the tree was
// collected. Each nested call unlinks its window, so first_child moves on until the loop ends.
void SimPC::Impl::finalize(HWND hwnd) {
  Window* w = window(hwnd);
  if (!w)
    return;
  while (w->first_child) finalize(w->first_child);
  unlink(*w);
  w->alive = false;
  w->destroying = false;
  // A timer left alive would go on producing ticks for a handle that no longer names a window.
  for (Timer& t : timers)
    if (t.alive && t.hwnd == hwnd)
      t.alive = false;
  // Ends the modal loop that waits for this dialog; nothing would be left to answer it.
  for (Modal* m : modals)
    if (m->dialog == hwnd)
      m->done = true;
}

// Works in two passes: the listed windows get WM_DESTROY, parents before children, while their
// records still exist, and removal follows when finish goes out of scope. With notify false only
// the removal takes place.
void SimPC::Impl::destroy(HWND hwnd, bool notify) {
  std::vector<HWND> tree;
  collect_tree(hwnd, &tree);
  // Whatever a WM_DESTROY handler does, even leave the program, the windows go.
  struct Finish {
    Impl* pc;
    const std::vector<HWND>& tree;
    ~Finish() {
      // The list has parents first, so walking it backwards removes descendants before their
      // ancestors. finalize ignores a window that is already gone.
      for (auto it = tree.rbegin(); it != tree.rend(); ++it) pc->finalize(*it);
    }
  } finish{this, tree};
  if (!notify)
    return;
  for (HWND h : tree)
    if (window(h))
      send(h, WM_DESTROY, 0, 0);
}

// ---- Messages -------------------------------------------------------------------------------

LRESULT SimPC::Impl::send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = window(hwnd);
  if (!w)
    return 0;
  switch (w->kind) {
    case WindowKind::Program:
      return w->proc ? w->proc(hwnd, msg, wp, lp) : DefWindowProc(hwnd, msg, wp, lp);
    case WindowKind::Dialog:
      // A nonzero result from the dialog procedure means it handled the message. Zero, or no
      // procedure at all, passes the message on to the default reply.
      if (w->dlgproc && w->dlgproc(hwnd, msg, wp, lp))
        return TRUE;
      return DefWindowProc(hwnd, msg, wp, lp);
    // These windows have no procedure to call: they close when told to, agree to the end of the
    // session and answer 0 to the rest.
    case WindowKind::Other:
      if (msg == WM_CLOSE)
        close_other_window(hwnd);
      return msg == WM_QUERYENDSESSION ? TRUE : 0;
    case WindowKind::Control:
      return 0;
  }
  return 0;
}

void SimPC::Impl::post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Reading only advances queue_head, so consumed entries stay stored until the whole queue has
  // been read; the storage is then emptied before the next message goes in.
  if (queue_head > 0 && queue_head == queue.size()) {
    queue.clear();
    queue_head = 0;
  }
  MSG m;
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wp;
  m.lParam = lp;
  m.time = static_cast<DWORD>(now);
  queue.push_back(m);
}

// Tries the sources in a fixed order: posted messages, quit, due actions, paint, due ticks. The
// clock moves only when none of them is ready. Step::Woke carries no message; it lets the caller
// recheck its own condition after an action has run.
SimPC::Impl::Step SimPC::Impl::next_step(MSG* msg) {
  *msg = MSG{};
  calls_without_waiting = 0;
  for (;;) {
    // A program being unwound gets no more messages: its loops end.
    if (std::uncaught_exceptions() > 0)
      return Step::Quit;
    if (queue_head < queue.size()) {
      *msg = queue[queue_head++];
      return msg->message == WM_QUIT ? Step::Quit : Step::Message;
    }
    // Quit waits until the queue is drained, so messages posted before PostQuitMessage still
    // arrive. Clearing the flag makes one request end one loop; modal_loop sets it again to pass
    // the quit outwards.
    if (quit_posted) {
      quit_posted = false;
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(quit_status);
      return Step::Quit;
    }
    // An action can mark a modal as done, so control goes back to the caller instead of staying
    // here to look for a message.
    if (action_due()) {
      run_first_action();
      return Step::Woke;
    }
    if (HWND h = window_to_paint()) {
      msg->hwnd = h;
      msg->message = WM_PAINT;
      msg->time = static_cast<DWORD>(now);
      return Step::Message;
    }
    // The next thing due: an action before a tick due at the same time.
    Timer* tick = nullptr;
    // While a tick is being handled this search is skipped, so a message box opened from a timer
    // handler gets no further ticks. Among timers due at the same time the strict comparison picks
    // the first in the list.
    if (tick_depth == 0)
      for (Timer& t : timers)
        if (t.alive && (!tick || t.due < tick->due))
          tick = &t;
    if (tick && tick->due <= now) {
      // The next tick counts from now, not from the old due time, so late ticks merge: with period
      // 1000 and due 5000, a delivery at 7500 sets the next one to 8500, and those for 6000 and
      // 7000 are not made up.
      tick->due = now + tick->period;
      msg->hwnd = tick->hwnd;
      msg->message = WM_TIMER;
      msg->wParam = tick->id;
      msg->time = static_cast<DWORD>(now);
      return Step::Message;
    }
    // One past the limit stands for "nothing due". It stays in next when there is neither an
    // action nor an eligible timer, so an idle program reaches end_run.
    Millis next = limit + 1;
    if (!actions.empty())
      next = actions.begin()->first.first;
    if (tick && tick->due < next)
      next = tick->due;
    if (next > limit)
      end_run();
    // Time jumps straight to the next event and the loop tries again: with now at 1000, an action
    // at 1700 and a tick due at 1500, now becomes 1500 and the tick is returned.
    now = next;
  }
}

// Returns true once the modal is marked done, and false when a quit came first and nobody
// answered.
bool SimPC::Impl::modal_loop(Modal& modal) {
  // user_ok answers the last entry of modals. The caller may have entered this one already, so it
  // is added only when absent.
  if (std::find(modals.begin(), modals.end(), &modal) == modals.end())
    modals.push_back(&modal);
  // Takes the modal off the list on every way out, exceptions included, because the list holds a
  // bare pointer to the caller's object.
  struct Pop {
    Impl* pc;
    Modal* m;
    ~Pop() {
      auto& v = pc->modals;
      v.erase(std::remove(v.begin(), v.end(), m), v.end());
    }
  } pop{this, &modal};
  MSG msg;
  while (!modal.done) {
    Step step = next_step(&msg);
    if (step == Step::Quit) {
      // WM_QUIT ends the modal loop; the program's own loop must see it too.
      if (std::uncaught_exceptions() == 0) {
        quit_posted = true;
        quit_status = msg.wParam;
      }
      return false;
    }
    if (step == Step::Message)
      DispatchMessage(&msg);
  }
  return true;
}

// ---- Placement ------------------------------------------------------------------------------

RECT SimPC::Impl::outer_rect(const Window& w) const {
  // The normal rectangle is not altered for a zoomed or iconic window, so restoring brings back
  // the old place.
  if (w.zoomed)
    return RECT{0, 0, metrics.screen_width, metrics.screen_height};
  if (w.iconic)
    return RECT{w.min_position.x, w.min_position.y, w.min_position.x + 32, w.min_position.y + 32};
  return w.normal;
}

RECT SimPC::Impl::client_rect(const Window& w) const {
  if (w.iconic)
    return RECT{};
  RECT outer = outer_rect(w);
  int width = outer.right - outer.left;
  int height = outer.bottom - outer.top;
  // WS_CAPTION is two bits and both must be set; a window with just WS_BORDER keeps its full size.
  // With a frame of 4, a caption of 20 and a menu of 18, a 640 x 400 window has a client area of
  // 632 x 354.
  if (w.parent == 0 && (w.style & WS_CAPTION) == WS_CAPTION) {
    width -= 2 * metrics.frame;
    height -= 2 * metrics.frame + metrics.caption + (w.menu ? metrics.menu : 0);
  }
  return RECT{0, 0, std::max(width, 0), std::max(height, 0)};
}

void SimPC::Impl::send_size(Window& w) {
  HWND hwnd = w.handle;
  // Set before WM_SIZE goes out, so a handler that shows the window again does not set off the
  // first-showing size a second time.
  w.sized_once = true;
  WPARAM kind = w.iconic ? SIZE_MINIMIZED : (w.zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED);
  RECT client = client_rect(w);
  if (is_main(hwnd))
    resize_grid();
  invalidate(w, nullptr, true);
  emit(std::string("size ") + (kind == SIZE_MINIMIZED   ? "minimized"
                               : kind == SIZE_MAXIMIZED ? "maximized"
                                                        : "restored"),
       true);
  // The width travels in the low word and the height in the high word; both are 0 for an icon. The
  // handler may destroy the window, so w is not used afterwards.
  send(hwnd, WM_SIZE, kind,
       MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
}

// Changes the window's state; a WM_SIZE follows a change of state and the first showing.
void SimPC::Impl::set_state(HWND hwnd, bool iconic, bool zoomed, bool make_visible) {
  Window* w = window(hwnd);
  if (!w)
    return;
  bool changed = w->iconic != iconic || w->zoomed != zoomed;
  bool appears = make_visible && !w->visible;
  w->iconic = iconic;
  w->zoomed = zoomed;
  if (make_visible)
    w->visible = true;
  if (appears)
    invalidate(*w, nullptr, true);
  // A change of state is reported even while the window is hidden. Hiding and showing an already
  // sized window in the same state brings no WM_SIZE, just the repaint requested above.
  if (changed || (w->visible && !w->sized_once))
    send_size(*w);
}

void SimPC::Impl::show(HWND hwnd, int cmd) {
  Window* w = window(hwnd);
  if (!w)
    return;
  bool main = is_main(hwnd);
  switch (cmd) {
    case SW_HIDE:
      if (main)
        emit("show hide");
      // The iconic and zoomed flags stay as they are, so a later SW_SHOW brings the window back in
      // the same state.
      w->visible = false;
      return;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case 7:  // SW_SHOWMINNOACTIVE
      if (main)
        emit("show minimized");
      set_state(hwnd, true, false, true);
      return;
    case SW_SHOWMAXIMIZED:
      if (main)
        emit("show maximized");
      set_state(hwnd, false, true, true);
      return;
    case SW_SHOW:
    case 8:  // SW_SHOWNA
      if (main)
        emit(w->iconic ? "show minimized" : w->zoomed ? "show maximized" : "show normal");
      set_state(hwnd, w->iconic, w->zoomed, true);
      return;
    default:  // SW_SHOWNORMAL, SW_RESTORE, SW_SHOWNOACTIVATE and anything else
      if (main)
        emit("show normal");
      set_state(hwnd, false, false, true);
      return;
  }
}

}  // namespace sim

// ---- The USER functions ---------------------------------------------------------------------

using sim::SimPC;
using sim::Window;
using sim::WindowKind;

// Fails with 0 for an incomplete class or a name already taken, so the first registration stands.
// The first class gets 0xC001.
ATOM RegisterClass(const WNDCLASS* wc) {
  SimPC::Impl* pc = sim::active();
  if (!pc || !wc || !wc->lpszClassName || !wc->lpfnWndProc)
    return 0;
  std::string name = wc->lpszClassName;
  for (const sim::WindowClass& c : pc->classes)
    if (sim::same_text(c.name, name))
      return 0;
  sim::WindowClass c;
  c.name = name;
  c.proc = wc->lpfnWndProc;
  c.menu_name = sim::text_or_empty(wc->lpszMenuName);
  pc->classes.push_back(std::move(c));
  return static_cast<ATOM>(0xC000 + pc->classes.size());
}

HWND CreateWindow(const char* class_name, const char* title, DWORD style, int x, int y, int w,
                  int h, HWND parent, HMENU menu, HINSTANCE, void*) {
  SimPC::Impl* pc = sim::active();
  if (!pc || !class_name)
    return 0;
  const sim::WindowClass* cls = nullptr;
  for (const sim::WindowClass& c : pc->classes)
    if (sim::same_text(c.name, class_name))
      cls = &c;
  if (!cls)
    return 0;
  if (parent && !pc->window(parent))
    return 0;
  // Unless WS_CHILD and a parent are both given, the window is top-level and the given parent
  // becomes its owner; collect_tree then removes it along with that owner.
  bool child = (style & WS_CHILD) && parent;
  WNDPROC proc = cls->proc;
  std::string menu_name = cls->menu_name;
  // WS_VISIBLE is kept out of the stored style: visibility lives in the visible flag, which show
  // sets after WM_CREATE has succeeded.
  HWND hwnd = pc->new_window(WindowKind::Program, cls->name, sim::text_or_empty(title),
                             style & ~WS_VISIBLE, child ? parent : 0, child ? 0 : parent);
  if (!hwnd)
    return 0;
  Window* win = pc->window(hwnd);
  win->proc = proc;
  win->task = pc->program_task;
  if (!child) {
    win->menu = menu ? menu : (menu_name.empty() ? 0 : LoadMenu(0, menu_name.c_str()));
    // x alone decides whether the position is the default, and w alone whether the size is; y and
    // h are then ignored. The full default is 640 x 400 at 0, 0.
    int left = x == CW_USEDEFAULT ? 0 : x;
    int top = x == CW_USEDEFAULT ? 0 : y;
    int width = w == CW_USEDEFAULT ? 640 : std::clamp(w, 0, sim::kMaxWindowSize);
    int height = w == CW_USEDEFAULT ? 400 : std::clamp(h, 0, sim::kMaxWindowSize);
    win->normal = RECT{left, top, left + width, top + height};
    // The first top-level window of a running program becomes the main one. Once that window is
    // gone, the next one created takes its place.
    if (!pc->window(pc->main_hwnd) && pc->program_depth > 0 && !pc->dos_running) {
      pc->main_hwnd = hwnd;
      pc->grid.clear();
    }
  } else {
    win->normal = RECT{x, y, x + std::clamp(w, 0, sim::kMaxWindowSize),
                       y + std::clamp(h, 0, sim::kMaxWindowSize)};
  }
  // The program may be left from inside WM_CREATE: the half-made window must not stay behind.
  struct Unmade {
    SimPC::Impl* pc;
    HWND hwnd;
    bool done = false;
    ~Unmade() {
      if (!done)
        pc->destroy(hwnd, false);
    }
  } unmade{pc, hwnd};
  LRESULT created = pc->send(hwnd, WM_CREATE, 0, 0);
  unmade.done = true;
  // The WM_CREATE handler may have destroyed its own window.
  if (!pc->window(hwnd))
    return 0;
  // A result of -1 refuses the window. Unlike the guard above, this removal sends WM_DESTROY.
  if (created == -1) {
    pc->destroy(hwnd, true);
    return 0;
  }
  if (style & WS_VISIBLE)
    pc->show(hwnd, SW_SHOW);
  // Showing can send WM_SIZE, and its handler may destroy the window.
  return pc->window(hwnd) ? hwnd : 0;
}

BOOL DestroyWindow(HWND hwnd) {
  SimPC::Impl* pc = sim::active();
  if (!pc)
    return FALSE;
  Window* w = pc->window(hwnd);
  // A call from inside the window's own WM_DESTROY handler fails here instead of starting a second
  // removal.
  if (!w || w->destroying)
    return FALSE;
  pc->destroy(hwnd, true);
  return TRUE;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  return window_defaults::reply(hwnd, msg);
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  SimPC::Impl* pc = sim::active();
  return pc ? pc->send(hwnd, msg, wp, lp) : 0;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  SimPC::Impl* pc = sim::active();
  if (!pc)
    return FALSE;
  Window* w = pc->window(hwnd);
  if (!w)
    return FALSE;
  if (msg == WM_CLOSE && pc->tracing())
    pc->emit("close " + sim::quoted(w->text));
  if (w->kind == WindowKind::Other) {
    // Any message is accepted for such a window, but only WM_CLOSE has an effect. The action holds
    // the handle, not the record, since the window may be gone when it runs.
    if (msg == WM_CLOSE) {
      // The other program acts on it at once, before the monitor's next tick.
      pc->schedule(pc->now, [pc, hwnd] { pc->close_other_window(hwnd); });
    }
    return TRUE;
  }
  pc->post(hwnd, msg, wp, lp);
  return TRUE;
}

void PostQuitMessage(int status) {
  SimPC::Impl* pc = sim::active();
  if (!pc)
    return;
  // Only sets a flag; next_step turns it into WM_QUIT once the queue is empty.
  pc->quit_posted = true;
  pc->quit_status = status;
}

BOOL GetMessage(MSG* msg, HWND, UINT, UINT) {
  SimPC::Impl* pc = sim::active();
  MSG local;
  MSG* out = msg ? msg : &local;
  // With no program running there is nothing to wait for, so the caller's loop is told to quit at
  // once.
  if (!pc || pc->program_depth == 0 || pc->dos_running) {
    *out = MSG{};
    out->message = WM_QUIT;
    return FALSE;
  }
  for (;;) {
    SimPC::Impl::Step step = pc->next_step(out);
    if (step == SimPC::Impl::Step::Quit)
      return FALSE;
    if (step == SimPC::Impl::Step::Message)
      return TRUE;
  }
}

BOOL TranslateMessage(const MSG*) {
  return FALSE;
}

LONG DispatchMessage(const MSG* msg) {
  SimPC::Impl* pc = sim::active();
  if (!pc || !msg)
    return 0;
  if (msg->message == WM_TIMER) {
    // The timer is looked up again because it may have been killed after its message was taken.
    // Without a timer procedure the tick goes to the window, if that still exists.
    sim::Timer* t = pc->find_timer(msg->hwnd, msg->wParam);
    TIMERPROC proc = t ? t->proc : nullptr;
    if (!proc && !pc->window(msg->hwnd))
      return 0;
    // A tick runs to its end before the next one is delivered.
    struct InTick {
      SimPC::Impl* pc;
      // next_step offers no ticks while tick_depth is above zero. The destructor lowers it even
      // when the handler throws.
      explicit InTick(SimPC::Impl* p) : pc(p) { ++pc->tick_depth; }
      ~InTick() { --pc->tick_depth; }
    } in_tick(pc);
    pc->emit("tick", true);
    if (proc) {
      proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(pc->now));
      return 0;
    }
    return pc->send(msg->hwnd, WM_TIMER, msg->wParam, msg->lParam);
  }
  if (!pc->window(msg->hwnd))
    return 0;
  if (msg->message == WM_PAINT) {
    pc->emit("paint", true);
    LRESULT result = pc->send(msg->hwnd, WM_PAINT, msg->wParam, msg->lParam);
    // A window that does not validate itself must not be painted forever.
    if (Window* w = pc->window(msg->hwnd))
      pc->validate(*w);
    return result;
  }
  return pc->send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL ShowWindow(HWND hwnd, int cmd) {
  SimPC::Impl* pc = sim::active();
  if (!pc)
    return FALSE;
  Window* w = pc->window(hwnd);
  if (!w)
    return FALSE;
  // Read before show changes it, because the result is the earlier visibility.
  BOOL was_visible = w->visible ? TRUE : FALSE;
  pc->show(hwnd, cmd);
  return was_visible;
}

void SetWindowText(HWND hwnd, const char* text) {
  SimPC::Impl* pc = sim::active();
  if (!pc)
    return;
  Window* w = pc->window(hwnd);
  if (!w)
    return;
  // The text is stored directly, without sending WM_SETTEXT; null clears it.
  w->text.assign(text ? text : "");
  if (pc->is_main(hwnd) && pc->tracing())
    pc->emit("caption " + sim::quoted(w->text));
}

int GetWindowText(HWND hwnd, char* buffer, int max_count) {
  if (!buffer || max_count <= 0)
    return 0;
  // Done before the lookup, so an unknown window leaves an empty string in the buffer.
  buffer[0] = '\0';
  SimPC::Impl* pc = sim::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  if (!w)
    return 0;
  // One place is kept for the terminator: with max_count 5, "Monitor" is cut to "Moni" and 4 is
  // returned.
  size_t n = std::min(w->text.size(), static_cast<size_t>(max_count - 1));
  std::memcpy(buffer, w->text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

BOOL IsWindow(HWND hwnd) {
  SimPC::Impl* pc = sim::active();
  return pc && pc->window(hwnd) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  SimPC::Impl* pc = sim::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  return w && w->visible ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  SimPC::Impl* pc = sim::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  return w && w->zoomed ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  SimPC::Impl* pc = sim::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  return w && w->iconic ? TRUE : FALSE;
}

void GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect)
    return;
  *rect = RECT{};
  SimPC::Impl* pc = sim::active();
  if (Window* w = pc ? pc->window(hwnd) : nullptr)
    *rect = pc->client_rect(*w);
}

void GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect)
    return;
  *rect = RECT{};
  SimPC::Impl* pc = sim::active();
  if (Window* w = pc ? pc->window(hwnd) : nullptr)
    *rect = pc->outer_rect(*w);
}

namespace {

constexpr UINT kPlacementLength = 22;  // the Windows 3.1 record

/// The window whose placement is read or set, or null when the call fails: no such window, no
/// record or one of another length, or a failure the scenario set up with `fail` (traced as
/// `failure`).
Window* placement_window(HWND hwnd, const WINDOWPLACEMENT* placement, bool SimPC::Impl::*fail,
                         const char* failure) {
  SimPC::Impl* pc = sim::active();
  Window* w = pc ? pc->window(hwnd) : nullptr;
  if (!w || !placement || placement->length != kPlacementLength)
    return nullptr;
  // Tested last, so the set-up failure is traced only for a call that would otherwise succeed.
  if (pc->*fail) {
    pc->emit(failure, true);
    return nullptr;
  }
  return w;
}

}  // namespace

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  Window* w =
      placement_window(hwnd, placement, &SimPC::Impl::fail_get_placement, "placement get failed");
  if (!w)
    return FALSE;
  placement->flags = 0;
  // Hidden outranks iconic, and iconic outranks zoomed: a hidden maximized window reports SW_HIDE.
  placement->showCmd = !w->visible ? SW_HIDE
                       : w->iconic ? SW_SHOWMINIMIZED
                       : w->zoomed ? SW_SHOWMAXIMIZED
                                   : SW_SHOWNORMAL;
  placement->ptMinPosition = w->min_position;
  placement->ptMaxPosition = POINT{-1, -1};
  placement->rcNormalPosition = w->normal;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  Window* w =
      placement_window(hwnd, placement, &SimPC::Impl::fail_set_placement, "placement set failed");
  if (!w)
    return FALSE;
  SimPC::Impl* pc = sim::active();
  if (placement->flags & WPF_SETMINPOSITION)
    w->min_position = placement->ptMinPosition;
  RECT r = placement->rcNormalPosition;
  // A rectangle whose right edge lies left of its left edge gets width 0; the position is kept as
  // given.
  int width = std::clamp(r.right - r.left, 0, sim::kMaxWindowSize);
  int height = std::clamp(r.bottom - r.top, 0, sim::kMaxWindowSize);
  RECT before = w->normal;
  w->normal = RECT{r.left, r.top, r.left + width, r.top + height};
  bool resized = width != before.right - before.left || height != before.bottom - before.top;
  // The new rectangle is already stored, so a WM_SIZE sent by show reports the new size.
  pc->show(hwnd, placement->showCmd);
  // A handler run by show may have destroyed the window, so the old pointer is not reused.
  w = pc->window(hwnd);
  // show sends WM_SIZE only for a change of state or the first showing, so a new size needs its
  // own.
  if (w && resized && w->visible && !w->iconic && !w->zoomed)
    pc->send_size(*w);
  return TRUE;
}

int GetSystemMetrics(int index) {
  SimPC::Impl* pc = sim::active();
  if (!pc)
    return 0;
  const sim::Metrics& m = pc->metrics;
  switch (index) {
    case SM_CXSCREEN:
      return m.screen_width;
    case SM_CYSCREEN:
      return m.screen_height;
    case SM_CYCAPTION:
      return m.caption;
    case SM_CYMENU:
      return m.menu;
    case 2:  // SM_CXVSCROLL
    case 3:  // SM_CYHSCROLL
      return 16;
    case 32:  // SM_CXFRAME
    case 33:  // SM_CYFRAME
      return m.frame;
    default:
      return 0;
  }
}

int MessageBox(HWND, const char* text, const char* caption, UINT) {
  SimPC::Impl* pc = sim::active();
  if (!pc || std::uncaught_exceptions() > 0)
    return 0;
  if (pc->tracing())
    pc->emit("box " + sim::quoted(caption ? caption : "Error") + " " +
             sim::quoted(sim::text_or_empty(text)));
  // No program is there to wait for an answer, so the box counts as answered with OK.
  if (pc->program_depth == 0 || pc->dos_running)
    return IDOK;
  // A box has no dialog handle, which is how user_ok knows to set its result directly.
  sim::Modal box;
  if (!pc->modal_loop(box))
    return IDOK;
  return box.result;
}
