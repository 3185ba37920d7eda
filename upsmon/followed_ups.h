// What the follower knows of the UPS between polls: its last status, whether the server is in
// contact, when the UPS is critical, and the growing delay before a connection is tried again.
#pragma once

#include <string>

#include "log/messages.h"
#include "upsmon/follow_session.h"

namespace upsmon {

/// Why the UPS cannot wait for the time on battery to run out.
enum class Critical { None, Forced, LowBattery, LostOnBattery };

class FollowedUps {
 public:
  /// `dead_seconds`: how long a UPS last seen on battery may go unheard.
  explicit FollowedUps(int dead_seconds) : dead_seconds_(dead_seconds) {}

  /// A fresh status at `now` (seconds on a steady clock).
  void heard(const UpsStatus& status, double now);
  /// The server answers but has no fresh status, or does not answer at all: the last status is
  /// kept, and its age counts.
  bool ever_heard() const { return ever_heard_; }
  /// The line the power watch reads: on battery while the last status said OB (also while no
  /// fresh status comes).
  bool on_battery() const { return status_.on_battery; }
  /// True, once, when the status has changed since the last call: a change between two of
  /// the watch's samples still counts as one.
  bool take_change();

  Critical critical(double now) const;
  const UpsStatus& status() const { return status_; }
  /// When the last fresh status came (0 before the first).
  double last_heard() const { return last_heard_; }

 private:
  int dead_seconds_;
  UpsStatus status_;
  bool ever_heard_ = false;
  bool changed_ = false;
  double last_heard_ = 0;
};

/// The line the shutdown begins with for a critical UPS.
const CatalogueEntry& critical_message(Critical why);

/// Contact with the server, said once when it goes and once when it is back. Before the first
/// contact, the first failure is said as a loss.
class Contact {
 public:
  /// The line to log for a loss now (with its line end), or empty when this loss was said.
  std::string lost(const std::string& name, const std::string& why);
  /// The line to log for a fresh status after a loss that was said, or empty.
  std::string heard(const std::string& name);
  bool in_contact() const { return in_contact_; }

 private:
  bool in_contact_ = false;
  bool loss_said_ = false;
};

/// Writes a line of Contact's to the log, flushed: the user reads it as it happens. An empty
/// line writes nothing.
void log_contact_line(const std::string& line);

/// The delay before the next try after `failures` failed connections in a row (1 and more):
/// one second, doubling, at most `poll_seconds` x 4.
double retry_delay(int failures, int poll_seconds);

}  // namespace upsmon
