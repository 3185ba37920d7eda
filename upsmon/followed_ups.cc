// The followed UPS's state and when it is critical.
#include "upsmon/followed_ups.h"

#include "log/log_file.h"

namespace upsmon {

// Keeps the last status with the time it came, judges from them whether the UPS is critical, and
// words the loss and return of contact. A failed poll changes nothing in FollowedUps: only the age
// of the last status grows, until critical reports a UPS on battery as lost. A first status counts
// as a change only when it is on battery.
void FollowedUps::heard(const UpsStatus& status, double now) {
  if (ever_heard_ && status.on_battery != status_.on_battery)
    changed_ = true;
  if (!ever_heard_ && status.on_battery)
    changed_ = true;
  status_ = status;
  ever_heard_ = true;
  last_heard_ = now;
}

bool FollowedUps::take_change() {
  bool was = changed_;
  changed_ = false;
  return was;
}

Critical FollowedUps::critical(double now) const {
  if (!ever_heard_)
    return Critical::None;
  if (status_.forced)
    return Critical::Forced;
  if (status_.on_battery && status_.low_battery)
    return Critical::LowBattery;
  // Silence on mains power is not critical, however long.
  if (status_.on_battery && now - last_heard_ >= dead_seconds_)
    return Critical::LostOnBattery;
  return Critical::None;
}

const CatalogueEntry& critical_message(Critical why) {
  switch (why) {
    case Critical::Forced:
      return message::kForcedShutdown;
    case Critical::LowBattery:
      return message::kBatteryLow;
    default:
      return message::kContactLostOnBattery;
  }
}

std::string Contact::lost(const std::string& name, const std::string& why) {
  // A loss is said when contact just ended or none was said yet, so repeated failures stay quiet.
  bool say = in_contact_ || !loss_said_;
  in_contact_ = false;
  if (!say)
    return "";
  loss_said_ = true;
  return "Lost contact with UPS " + name + ": " + why + "\n";
}

std::string Contact::heard(const std::string& name) {
  bool say = !in_contact_ && loss_said_;
  in_contact_ = true;
  loss_said_ = false;
  return say ? "Contact with UPS " + name + " is back\n" : "";
}

void log_contact_line(const std::string& line) {
  if (line.empty())
    return;
  log_message("%s", line.c_str());
  flush_log();
}

double retry_delay(int failures, int poll_seconds) {
  double most = 4.0 * poll_seconds;
  double delay = 1;
  // With polls every 5 s the delays run 1, 2, 4, 8, 16, then 20.
  for (int i = 1; i < failures && delay < most; ++i) delay *= 2;
  return delay < most ? delay : most;
}

}  // namespace upsmon
