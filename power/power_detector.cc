// The power-fail detector: one sample of the UPS's on-battery line per call, the outage and its
// end, and the hand-over to the shutdown stages.
#include "core/main_window.h"
#include "core/program.h"
#include "lines/line_driver.h"
#include "log/log_file.h"
#include "log/messages.h"
#include "log/timestamp.h"
#include "power/shutdown.h"

namespace {

constexpr uint16_t kCts = 0x10;
constexpr uint16_t kDeltaCts = 0x01;
constexpr int16_t kSampleSeconds = 15;
constexpr int16_t kFailuresForOutage = 3;
constexpr int16_t kGoodSamplesForRestore = 4;
constexpr int16_t kMostCounted = 32767;
constexpr const char* kWarningCaption = "Vantrel - SHUTTING SYSTEM DOWN - CLOSE WINDOW TO ABORT";

/// Counts saturate: an outage longer than the counters reach must neither restart the count
/// nor ever fall short of the shutdown limit.
int16_t saturating_add(int16_t value, int16_t step) {
  return value > kMostCounted - step ? kMostCounted : static_cast<int16_t>(value + step);
}

void log_power_event(const CatalogueEntry& entry) {
  char when[kTimestampSize];
  log_entry(entry, timestamp_text(when));
}

/// A CTS pulse that came and went between two samples may begin a count, never carry one on.
bool is_fail_sample(const MonitorState& s, uint16_t status) {
  bool on_battery = (status & kCts) != 0;
  bool cts_changed = (status & kDeltaCts) != 0;
  return s.first_sample == 0 && (on_battery || (s.fail_samples == 0 && cts_changed));
}

/// True when the time on battery has reached the limit.
bool count_fail_sample(MonitorState& s) {
  s.fail_samples = saturating_add(s.fail_samples, 1);
  if (s.fail_samples < kFailuresForOutage)
    return false;
  s.restore_samples = kGoodSamplesForRestore;
  s.battery_seconds = saturating_add(s.battery_seconds, kSampleSeconds);
  if (s.fail_samples == kFailuresForOutage) {
    log_power_event(message::kPowerFailed);
  }
  return s.battery_seconds >= s.shutdown_seconds;
}

/// A shutdown whose exit came back has raised DTR. Left up once the mains is back and stable,
/// it would make the supply cut the power at once at the next outage, before any shutdown.
void withdraw_switch_off(const MonitorState& s) {
  if (s.shutdown_stage == 5)
    clear_dtr();
}

void count_good_sample(MonitorState& s) {
  if (s.restore_samples > 0) {
    --s.restore_samples;
    if (s.restore_samples == 0) {
      log_power_event(message::kPowerRestored);
      s.fail_samples = 0;
      s.battery_seconds = 0;
      withdraw_switch_off(s);
      return;
    }
  }
  if (s.fail_samples < kFailuresForOutage)
    s.fail_samples = 0;
}

}  // namespace

void TMainWindow::show_shutdown_warning() {
  ShowWindow(HWindow, SW_SHOWNORMAL);
  SetWindowText(HWindow, kWarningCaption);
  SetTitle(kWarningCaption);
}

void begin_critical_shutdown(const CatalogueEntry& why) {
  MonitorState& s = state();
  if (s.ups_function == 0 || s.shutdown_stage != 0 || s.main_window == nullptr)
    return;
  log_power_event(why);
  s.main_window->show_shutdown_warning();
  s.shutdown_stage = 1;
}

void TMainWindow::check_power() {
  MonitorState& s = state();
  uint16_t status = read_modem_status();
  if (s.shutdown_stage >= 1 && s.shutdown_stage <= 4) {
    run_shutdown_stage();
    return;
  }
  if (is_fail_sample(s, status)) {
    if (count_fail_sample(s)) {
      show_shutdown_warning();
      s.shutdown_stage = 1;
    }
  } else {
    count_good_sample(s);
  }
  s.first_sample = 0;
}
