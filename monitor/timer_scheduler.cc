// The timer tick: the one driver of all monitoring work, and the choice of the timer's period.
#include "monitor/timer_scheduler.h"

#include <cstdint>

#include "core/main_window.h"
#include "core/program.h"
#include "light/light.h"
#include "log/log_file.h"
#include "log/messages.h"

namespace {

/// A period and the milliseconds credited per tick of it. The fast periods are credited a
/// tenth more than they last.
struct Cycle {
  int16_t period;
  int16_t credit;
};
constexpr Cycle kCallCycle = {250, 275};
constexpr Cycle kBlinkCycle = {1000, 1100};
constexpr Cycle kQuietCycle = {3000, 3000};

/// Counts one credit off `countdown`; true when the work is due. What is left below 0 carries
/// into the next round.
bool count_off(int16_t& countdown, int16_t credit, int16_t reload) {
  countdown = static_cast<int16_t>(countdown - credit);
  if (countdown > 0)
    return false;
  countdown = static_cast<int16_t>(countdown + reload);
  return true;
}

/// The period follows the light: fast while a call is taken, medium while it blinks for any
/// other reason.
Cycle cycle_for(const MonitorState& s) {
  if (s.fax_busy != 0)
    return kCallCycle;
  return blink_reason() ? kBlinkCycle : kQuietCycle;
}

/// Moves the timer to the new period. A failed SetTimer after a successful KillTimer would leave
/// no timer at all, so no tick would ever come again while the window stays open: the failure
/// is logged and one more attempt is made at once.
void rearm(HWND window, const Cycle& target, MonitorState& s) {
  if (target.period == s.cycle_period)
    return;
  s.cycle_period = target.period;
  s.cycle_credit = target.credit;
  if (!KillTimer(window, kTimerId))
    return;
  auto period = static_cast<UINT>(s.cycle_period);
  if (SetTimer(window, kTimerId, period, nullptr) != 0)
    return;
  log_entry(message::kRearmFailed);
  SetTimer(window, kTimerId, period, nullptr);
}

}  // namespace

// Every WM_TIMER that reaches the window is a tick, whatever timer it names.
void TMainWindow::WMTimer(RTMessage) {
  MonitorState& s = state();
  if (s.ups_function != 0 && count_off(s.power_countdown, s.cycle_credit, kPowerReload))
    check_power();
  if (s.message_function != 0 && count_off(s.scan_countdown, s.cycle_credit, kScanReload))
    scan_fax();
  if (s.message_function != 0)
    update_light();
  rearm(HWindow, cycle_for(s), s);
}
