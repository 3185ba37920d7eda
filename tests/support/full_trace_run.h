// Runs a scenario with the detail events in its trace (ticks, size changes, the calls a set-up
// made fail), keeping the trace and the log file as light_test::run does.
#pragma once

#include <string>

#include "runner/scenario_run.h"
#include "tests/support/light_run.h"

namespace full_trace {

/// Runs `scenario` on a fresh disk with `--trace all`; the log file is C:\VANTREL.LOG as long as
/// the scenario keeps the monitor's directory at C:\.
inline light_test::Outcome run(const std::string& scenario) {
  runner::RunOptions options;
  options.trace_all = true;
  return light_test::run(scenario, options);
}

}  // namespace full_trace
