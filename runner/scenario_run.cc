// Placeholder: the scenario runner (being built).
#include "runner/scenario_run.h"

namespace runner {
RunResult run_scenario(const std::string&, const std::string& file_name, const RunOptions&) {
  RunResult r;
  r.exit_status = 2;
  r.errors.push_back(file_name + ":1: not supported yet");
  return r;
}
}  // namespace runner
