// The window timer: ticks are made by the message loop when they fall due (core_loop.cc).
#include <algorithm>

#include "platform/win.h"
#include "platform/windowing/core.h"

namespace windowing {

// Keeps the timers in a table of slots, looked up by window and identifier together. SetTimer
// restarts a matching live timer, else takes a dead slot, else adds one; KillTimer only marks the
// slot dead. The due time is on the event driver's clock.
Timer* Core::find_timer(HWND hwnd, UINT id) {
  for (Timer& t : timers)
    if (t.alive && t.hwnd == hwnd && t.id == id)
      return &t;
  return nullptr;
}

}  // namespace windowing

using windowing::Core;

UINT SetTimer(HWND hwnd, UINT id, UINT elapse_ms, TIMERPROC proc) {
  Core* pc = windowing::active();
  if (!pc)
    return 0;
  if (pc->drivers.program->fails(windowing::ProgramDriver::Call::SetTimer))
    return 0;
  if (hwnd && !pc->window(hwnd))
    return 0;
  if (!hwnd) {
    // A timer without a window gets an identifier of its own.
    id = 1;
    while (pc->find_timer(0, id)) ++id;
  }
  // Setting a live timer again replaces its period, due time and procedure.
  windowing::Timer* t = pc->find_timer(hwnd, id);
  if (!t) {
    for (windowing::Timer& slot : pc->timers)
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
  // The division may give 0, so at least 1 ms is kept and the due time lies after now.
  t->period = std::max<windowing::Millis>(elapse_ms / pc->timer_divisor, 1);
  t->due = pc->now() + t->period;
  t->proc = proc;
  if (pc->tracing())
    pc->emit("timer " + std::to_string(elapse_ms));
  // Since 0 means failure, a window's timer with identifier 0 reports 1, though it is stored under
  // 0.
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT id) {
  Core* pc = windowing::active();
  if (!pc)
    return FALSE;
  if (pc->drivers.program->fails(windowing::ProgramDriver::Call::KillTimer)) {
    pc->emit("killtimer failed", true);
    return FALSE;
  }
  windowing::Timer* t = pc->find_timer(hwnd, id);
  if (!t)
    return FALSE;
  t->alive = false;
  return TRUE;
}
