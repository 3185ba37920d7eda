// The system's power-off through systemctl, against a stand-in systemctl: what it is asked,
// and how its answers are taken. Nothing here can power the machine off.
#include "platform/host/host_power.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "tests/host/host_test_util.h"

namespace {

using host_test::TempDir;

/// A systemctl that writes its arguments on one line into `calls`, prints `state` for
/// is-system-running and ends `poweroff` with `poweroff_status` (or hangs when it is "hang").
std::string fake_systemctl(const TempDir& dir, const std::string& poweroff_status,
                           const std::string& state) {
  std::string script = dir / "systemctl";
  std::string poweroff = poweroff_status == "hang" ? "exec sleep 600" : "exit " + poweroff_status;
  host_test::write_file(script, "#!/bin/sh\necho \"$*\" >> '" + dir / "calls" +
                                    "'\ncase \"$*\" in\n  *poweroff) " + poweroff +
                                    " ;;\n  is-system-running) echo " + state +
                                    "; exit 1 ;;\nesac\nexit 3\n");
  ::chmod(script.c_str(), 0755);
  return script;
}

TEST(SystemdPower, TheAnswerIsSystemctlsAndAPoweroffUnderWayCountsAsTaken) {
  struct Case {
    const char* what;
    const char* poweroff_status;
    const char* state;
    bool taken;
    const char* calls;
  } cases[] = {
      {"taken", "0", "running", true, "--no-ask-password poweroff\n"},
      {"refused", "1", "running", false, "--no-ask-password poweroff\nis-system-running\n"},
      {"refused while degraded", "1", "degraded", false,
       "--no-ask-password poweroff\nis-system-running\n"},
      {"already going down", "1", "stopping", true,
       "--no-ask-password poweroff\nis-system-running\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    host::SystemdPower power(fake_systemctl(dir, c.poweroff_status, c.state));
    EXPECT_EQ(power.power_off(), c.taken) << c.what;
    EXPECT_EQ(host_test::read_file(dir / "calls"), c.calls) << c.what;
  }
}

TEST(SystemdPower, ASystemctlThatHangsIsEndedAndNoSystemctlIsARefusal) {
  TempDir dir;
  host::SystemdPower power(fake_systemctl(dir, "hang", "running"), 1);
  auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(power.power_off());
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  host::SystemdPower none("");
  EXPECT_FALSE(none.power_off());
  host::SystemdPower missing(dir / "no-such-systemctl");
  EXPECT_FALSE(missing.power_off());
}

}  // namespace
