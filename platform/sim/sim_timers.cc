// The window timer on the simulated PC: ticks are made by the message loop when they fall due.
#include <algorithm>

#include "platform/sim/sim_pc_impl.h"
#include "platform/win.h"

namespace sim {

Timer* SimPC::Impl::find_timer(HWND hwnd, UINT id) {
  for (Timer& t : timers)
    if (t.alive && t.hwnd == hwnd && t.id == id)
      return &t;
  return nullptr;
}

}  // namespace sim

using sim::SimPC;

UINT SetTimer(HWND hwnd, UINT id, UINT elapse_ms, TIMERPROC proc) {
  SimPC::Impl* pc = sim::active();
  if (!pc)
    return 0;
  int call = ++pc->set_timer_calls;
  if (pc->failing_set_timer_calls.count(call))
    return 0;
  if (hwnd && !pc->window(hwnd))
    return 0;
  if (!hwnd) {
    // A timer without a window gets an identifier of its own.
    id = 1;
    while (pc->find_timer(0, id)) ++id;
  }
  sim::Timer* t = pc->find_timer(hwnd, id);
  if (!t) {
    for (sim::Timer& slot : pc->timers)
      if (!slot.alive) {
        t = &slot;
        break;
      }
  }
  if (!t) {
    pc->timers.emplace_back();
    t = &pc->timers.back();
  }
  t->alive = true;
  t->hwnd = hwnd;
  t->id = id;
  t->period = std::max<sim::Millis>(elapse_ms, 1);
  t->due = pc->now + t->period;
  t->proc = proc;
  if (pc->tracing())
    pc->emit("timer " + std::to_string(elapse_ms));
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT id) {
  SimPC::Impl* pc = sim::active();
  if (!pc)
    return FALSE;
  int call = ++pc->kill_timer_calls;
  if (pc->failing_kill_timer_calls.count(call)) {
    pc->emit("killtimer failed", true);
    return FALSE;
  }
  sim::Timer* t = pc->find_timer(hwnd, id);
  if (!t)
    return FALSE;
  t->alive = false;
  return TRUE;
}
