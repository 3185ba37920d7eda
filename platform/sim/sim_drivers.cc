// The simulated PC's drivers of the windowing core.
#include <algorithm>

#include "platform/sim/sim_pc_impl.h"

namespace sim {

// ---- The virtual clock ----------------------------------------------------------------------

Millis SimClock::now() const {
  return pc_->now;
}

bool SimClock::run_due_event() {
  if (!pc_->action_due())
    return false;
  pc_->run_first_action();
  return true;
}

// The next thing due: an action before a tick due at the same time; past the run's end the run
// ends.
void SimClock::wait(bool has_timer, Millis timer_due) {
  Millis next = pc_->limit + 1;
  if (!pc_->actions.empty())
    next = pc_->actions.begin()->first.first;
  if (has_timer && timer_due < next)
    next = timer_due;
  if (next > pc_->limit)
    pc_->end_run();
  pc_->now = next;
}

// ---- The trace ------------------------------------------------------------------------------

bool SimTrace::tracing() const {
  return pc_->tracing();
}

bool SimTrace::tracing_detail() const {
  return pc_->tracing_detail();
}

void SimTrace::emit(const std::string& text, bool detail) {
  pc_->emit(text, detail);
}

// ---- The other programs ---------------------------------------------------------------------

void SimDesktop::close(HWND hwnd) {
  pc_->close_other_window(hwnd);
}

void SimDesktop::post_close(HWND hwnd) {
  // The other program acts on it at once, before the monitor's next tick.
  SimPC::Impl* pc = pc_;
  pc->schedule(pc->now, [pc, hwnd] { pc->close_other_window(hwnd); });
}

void SimDesktop::terminate(HTASK task) {
  pc_->terminate_task(task);
}

// ---- The running program --------------------------------------------------------------------

HTASK SimProgram::task() const {
  return pc_->program_task;
}

bool SimProgram::windows_program_running() const {
  return pc_->program_depth > 0 && !pc_->dos_running;
}

bool SimProgram::fails(Call call) {
  switch (call) {
    case Call::SetTimer:
      return pc_->failing_set_timer_calls.count(++pc_->set_timer_calls) > 0;
    case Call::KillTimer:
      return pc_->failing_kill_timer_calls.count(++pc_->kill_timer_calls) > 0;
    case Call::GetPlacement:
      return pc_->fail_get_placement;
    case Call::SetPlacement:
      return pc_->fail_set_placement;
  }
  return false;
}

}  // namespace sim
