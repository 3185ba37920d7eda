// The machine's own power on Linux: the system's power-off, the file systems' sync and the
// restart, behind an interface so that no test can power the machine off or restart it.
#pragma once

#include <string>

namespace host {

class MachinePower {
 public:
  virtual ~MachinePower() = default;
  /// Asks the system to power off. True when it has taken the request, or is already on its
  /// way down: the service manager stops every program and the machine goes off in the end.
  /// False when it refuses (no permission, no service manager, a refusal of its own).
  virtual bool power_off() = 0;
  /// Writes what the file systems hold in memory to their disks.
  virtual void sync() = 0;
  /// Restarts the machine at once. Comes back only when that cannot be done, with the errno
  /// value.
  virtual int restart() = 0;
};

/// The machine through systemd: `systemctl --no-ask-password poweroff` (through logind, so the
/// permission is polkit's), started without a shell and waited for at most `wait_s` seconds;
/// a refusal while `systemctl is-system-running` says "stopping" counts as taken. sync(2), and
/// reboot(2) with RB_AUTOBOOT.
class SystemdPower : public MachinePower {
 public:
  explicit SystemdPower(std::string systemctl, int wait_s = 30)
      : systemctl_(std::move(systemctl)), wait_s_(wait_s) {}
  bool power_off() override;
  void sync() override;
  int restart() override;

 private:
  std::string systemctl_;
  int wait_s_;
};

/// The systemctl of this system (/usr/bin/systemctl, else /bin/systemctl); empty when none.
std::string find_systemctl();

/// The process's machine: systemd's unless a test has put another in place.
MachinePower& machine_power();
/// Puts `power` in place (null: back to the real machine); for tests.
void use_machine_power(MachinePower* power);

}  // namespace host
