// Messages: sending, the queue of posted messages, the message loop with its timer rules, modal
// loops and message boxes.
#include <algorithm>
#include <exception>

#include "platform/win.h"
#include "platform/windowing/core.h"

namespace windowing {

// ---- Messages -------------------------------------------------------------------------------

LRESULT Core::send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = window(hwnd);
  if (!w) {
    // Another program's window that the desktop keeps takes one message: the request to close.
    if (hwnd && msg == WM_CLOSE)
      drivers.desktop->request_close(hwnd);
    return 0;
  }
  switch (w->kind) {
    case WindowKind::Program:
      return w->proc ? w->proc(hwnd, msg, wp, lp) : DefWindowProc(hwnd, msg, wp, lp);
    case WindowKind::Dialog:
      if (w->dlgproc && w->dlgproc(hwnd, msg, wp, lp))
        return TRUE;
      return DefWindowProc(hwnd, msg, wp, lp);
    case WindowKind::Other:
      if (msg == WM_CLOSE)
        drivers.desktop->close(hwnd);
      return msg == WM_QUERYENDSESSION ? TRUE : 0;
    case WindowKind::Control:
      return 0;
  }
  return 0;
}

void Core::post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (queue_head > 0 && queue_head == queue.size()) {
    queue.clear();
    queue_head = 0;
  }
  MSG m;
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wp;
  m.lParam = lp;
  m.time = static_cast<DWORD>(now());
  queue.push_back(m);
}

Core::Step Core::next_step(MSG* msg) {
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
    if (quit_posted) {
      quit_posted = false;
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(quit_status);
      return Step::Quit;
    }
    if (drivers.events->run_due_event())
      return Step::Woke;
    if (HWND h = window_to_paint()) {
      msg->hwnd = h;
      msg->message = WM_PAINT;
      msg->time = static_cast<DWORD>(now());
      return Step::Message;
    }
    // The next thing due: an action before a tick due at the same time.
    Timer* tick = nullptr;
    if (tick_depth == 0)
      for (Timer& t : timers)
        if (t.alive && (!tick || t.due < tick->due))
          tick = &t;
    Millis time = now();
    if (tick && tick->due <= time) {
      tick->due = time + tick->period;
      msg->hwnd = tick->hwnd;
      msg->message = WM_TIMER;
      msg->wParam = tick->id;
      msg->time = static_cast<DWORD>(time);
      return Step::Message;
    }
    drivers.events->wait(tick != nullptr, tick ? tick->due : 0);
  }
}

bool Core::modal_loop(Modal& modal) {
  if (std::find(modals.begin(), modals.end(), &modal) == modals.end())
    modals.push_back(&modal);
  struct Pop {
    Core* pc;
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

}  // namespace windowing

using windowing::Core;
using windowing::Window;
using windowing::WindowKind;

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Core* pc = windowing::active();
  return pc ? pc->send(hwnd, msg, wp, lp) : 0;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Core* pc = windowing::active();
  if (!pc)
    return FALSE;
  Window* w = pc->window(hwnd);
  if (!w)
    return hwnd && msg == WM_CLOSE && pc->drivers.desktop->request_close(hwnd) ? TRUE : FALSE;
  if (msg == WM_CLOSE && pc->tracing())
    pc->emit("close " + windowing::quoted(w->text));
  if (w->kind == WindowKind::Other) {
    if (msg == WM_CLOSE) {
      // The other program acts on it at once, before the monitor's next tick.
      pc->drivers.desktop->post_close(hwnd);
    }
    return TRUE;
  }
  pc->post(hwnd, msg, wp, lp);
  return TRUE;
}

void PostQuitMessage(int status) {
  Core* pc = windowing::active();
  if (!pc)
    return;
  pc->quit_posted = true;
  pc->quit_status = status;
}

BOOL GetMessage(MSG* msg, HWND, UINT, UINT) {
  Core* pc = windowing::active();
  MSG local;
  MSG* out = msg ? msg : &local;
  if (!pc || !pc->drivers.program->windows_program_running()) {
    *out = MSG{};
    out->message = WM_QUIT;
    return FALSE;
  }
  for (;;) {
    Core::Step step = pc->next_step(out);
    if (step == Core::Step::Quit)
      return FALSE;
    if (step == Core::Step::Message)
      return TRUE;
  }
}

BOOL TranslateMessage(const MSG*) {
  return FALSE;
}

LONG DispatchMessage(const MSG* msg) {
  Core* pc = windowing::active();
  if (!pc || !msg)
    return 0;
  if (msg->message == WM_TIMER) {
    windowing::Timer* t = pc->find_timer(msg->hwnd, msg->wParam);
    TIMERPROC proc = t ? t->proc : nullptr;
    if (!proc && !pc->window(msg->hwnd))
      return 0;
    // A tick runs to its end before the next one is delivered.
    struct InTick {
      Core* pc;
      explicit InTick(Core* p) : pc(p) { ++pc->tick_depth; }
      ~InTick() { --pc->tick_depth; }
    } in_tick(pc);
    pc->emit("tick", true);
    if (proc) {
      proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(pc->now()));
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

int MessageBox(HWND owner, const char* text, const char* caption, UINT) {
  Core* pc = windowing::active();
  if (!pc || std::uncaught_exceptions() > 0)
    return 0;
  if (pc->tracing())
    pc->emit("box " + windowing::quoted(caption ? caption : "Error") + " " +
             windowing::quoted(windowing::text_or_empty(text)));
  if (!pc->drivers.program->windows_program_running())
    return IDOK;
  windowing::Modal box;
  if (!pc->drivers.screen->box_opened(box, owner, caption ? caption : "Error",
                                      windowing::text_or_empty(text)))
    return IDOK;
  // However the loop ends, even by leaving the program, the screen takes the box away.
  struct Closed {
    Core* pc;
    const windowing::Modal& box;
    ~Closed() { pc->drivers.screen->box_closed(box); }
  } closed{pc, box};
  if (!pc->modal_loop(box))
    return IDOK;
  return box.result;
}
