// The host's drivers of the windowing core: the real clock with the screen's wait, the desktop
// of the other programs, and the program (the screens are drivers themselves: host_screen.cc).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/common/dos_disk.h"
#include "platform/common/dos_names.h"
#include "platform/dos.h"
#include "platform/host/host.h"
#include "platform/host/host_desktop.h"
#include "platform/host/host_hook.h"
#include "platform/host/host_journal.h"
#include "platform/host/host_layout.h"
#include "platform/host/host_screen.h"
#include "platform/host/host_shell.h"
#include "platform/host/host_state.h"

namespace host {
namespace {

/// Without a timer the loop sleeps until something comes: a message of the screen, a watched
/// descriptor or a signal (host_signals.cc).
constexpr double kLongestWait = 86400.0;
/// While the test hook is on, its folder is looked at this often.
constexpr double kHookPoll = 0.05;

}  // namespace

// ---- The clock and the wait -------------------------------------------------------------------

windowing::Millis HostEvents::now() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count();
}

bool HostEvents::run_due_event() {
  reap_children();
  if (!take_end_request())
    return false;
  close_all();
  return true;
}

void HostEvents::wait(bool has_timer, windowing::Millis timer_due) {
  // The test hook's commands run only when the program is idle; what one of them posts is
  // taken at once.
  const windowing::Core& c = core();
  size_t queued = c.queue.size() - c.queue_head;
  hook_poll();
  if (c.queue.size() - c.queue_head != queued || c.quit_posted)
    return;
  double seconds = kLongestWait;
  if (has_timer)
    seconds = std::max<double>(0.0, static_cast<double>(timer_due - now()) / 1000.0);
  if (hook_active())
    seconds = std::min(seconds, kHookPoll);
  screen().wait(seconds);
}

// ---- The desktop ------------------------------------------------------------------------------

void Desktop::terminate(HTASK task) {
  if (task == kOwnTask) {
    std::fflush(nullptr);
    std::exit(0);
  }
  if (task)
    end_task(task);
}

std::unique_ptr<Desktop> make_empty_desktop() {
  return std::make_unique<EmptyDesktop>();
}

Desktop& desktop() {
  return *state().session.desktop;
}

void set_desktop(std::unique_ptr<Desktop> d) {
  state().session.desktop = d ? std::move(d) : make_empty_desktop();
  core().drivers.desktop = state().session.desktop.get();
}

// ---- The program ------------------------------------------------------------------------------

HTASK HostProgram::task() const {
  return kOwnTask;
}

}  // namespace host
