// What runs before the host leaves the system at the end of a shutdown: waits that others may
// register (the UPS server waits there for its logged-in clients to go first, a follower logs
// out), and who else switches the supply off when it is not torvi's to do.
#pragma once

#include <functional>
#include <string>

namespace host {

/// Registers `wait` to run first thing in ExitWindowsExec, after the waits registered before
/// it. Each wait must bound itself.
void before_leaving(std::function<void()> wait);
/// Runs the registered waits, in the order of their registration.
void run_before_leaving();

/// What the end of a shutdown leaves for the supply's switch-off in place of torvi's record,
/// for a machine whose UPS is not on its own serial port.
struct SupplySwitchOff {
  /// Called once the session may end, just before the power-off: empty when done, else why
  /// the supply will not be switched off. An empty function leaves nothing at all.
  std::function<std::string()> leave;
  /// Called when the system then refuses to power off: takes back what `leave` left.
  std::function<void()> take_back;
};
/// Puts `off` in place of torvi's record from now on.
void switch_supply_off_by(SupplySwitchOff off);
/// The one put in place, or null: torvi's record.
const SupplySwitchOff* supply_switch_off();

}  // namespace host
