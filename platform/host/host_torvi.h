// torvi on Linux: its own options, the port it must reach, and its run from the
// system-shutdown hook at the very end of a poweroff.
#pragma once

#include <string>

#include "platform/host/host_power.h"

namespace host {

/// The DOS power program's entry (torvi_main), handed in so that the platform knows nothing of
/// the program.
using TorviProgram = int (*)(int argc, char* argv[]);

/// torvi's whole command line on Linux. --help and --version are answered without touching a
/// port; --shutdown-hook VERB [--root DIR] is the hook's run (below, the machine's own power
/// with the root "/", else a trial that never restarts anything); any other words are torvi's
/// own, run once the port they name can be reached (status 1, the reason on standard error,
/// when it cannot).
int torvi_command(int argc, char* argv[], TorviProgram program);

/// The hook's run at the very end of a halt, poweroff, reboot or kexec (`verb`). With no record
/// under `root`: nothing, status 0. With one: torvi with the recorded words on the recorded
/// device, in which the step that starts Windows again restarts the machine through `power`
/// when CTS is clear (the mains is back) and leaves it to go off when the UPS still runs on
/// battery. Status 1 for a record that is refused or a port that cannot be reached, 2 for a
/// verb that is none of the four.
int run_shutdown_hook(const std::string& root, const std::string& verb, MachinePower& power,
                      TorviProgram program);

}  // namespace host
