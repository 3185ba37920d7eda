// What runs before the host leaves the system at the end of a shutdown: a wait that others may
// register (the UPS server waits there for its logged-in clients to go first).
#pragma once

#include <functional>

namespace host {

/// Registers `wait` to run first thing in ExitWindowsExec. A later registration replaces it;
/// an empty function removes it. The wait must bound itself.
void before_leaving(std::function<void()> wait);
/// Runs the registered wait, if any.
void run_before_leaving();

}  // namespace host
