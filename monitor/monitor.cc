// The monitor's program entry and the sequences that start and stop all monitoring work.
#include "monitor/monitor.h"

#include <cstdio>
#include <memory>

#include "core/main_window.h"
#include "core/program.h"
#include "core/top_windows.h"
#include "light/light.h"
#include "lines/line_driver.h"
#include "log/log_file.h"
#include "log/messages.h"
#include "monitor/timer_scheduler.h"
#include "platform/resources.h"
#include "resources/vantrel_resources.h"
#include "settings/settings.h"

namespace {

constexpr int16_t kStartupBlinkScans = 5;

void set_error_text(const char* text) {
  copy_text(program().error_text, text);
}

void close_log_stream(LogFile& log) {
  if (log.state != LogFile::State::Open)
    return;
  dos::fclose(log.stream);
  // The closed state is what tells the next flush to reopen the file; the stream itself is
  // gone, so no pointer to it is kept.
  log.stream = nullptr;
  log.state = LogFile::State::Closed;
}

}  // namespace

int16_t start_monitor() {
  MonitorState& s = state();
  clear_scan_flags(s);
  read_settings();
  s.power_countdown = kPowerReload;
  s.scan_countdown = kScanReload;
  s.cycle_period = kStartPeriod;
  s.cycle_credit = kStartPeriod;
  if (SetTimer(main_window_handle(), kTimerId, kStartPeriod, nullptr) == 0) {
    set_error_text(message::kTimerStartError);
    return -1;
  }
  if (open_line() < 0)
    return -1;
  s.light_red = 1;
  s.startup_blink = kStartupBlinkScans;
  if (open_log() < 0)
    return -1;
  return 0;
}

int16_t stop_monitor() {
  set_light_red();
  close_line();
  close_log_stream(state().log_file);
  save_unread_messages();
  return 0;
}

int WinMain(HINSTANCE instance, HINSTANCE prev_instance, char* cmd_line, int cmd_show) {
  begin_program();
  res::install(vantrel_resources());
  // Owned here so that the application goes away also when the fatal start path ends the
  // program from inside Run.
  auto app = std::make_unique<TMonitorApp>("Vantrel", instance, prev_instance, cmd_line, cmd_show);
  app->Run();
  int status = app->Status;
  app.reset();
  return status;
}
