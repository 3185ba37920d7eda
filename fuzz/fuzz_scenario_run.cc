// Any scenario that the parser accepts, run on the simulated PC for at most two minutes of
// virtual time: the run ends, with an exit status of 0 or 1, and nothing it does crashes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "runner/scenario.h"
#include "runner/scenario_run.h"

namespace {
constexpr int64_t kLongestRun = 2 * 60 * 1000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> errors;
  runner::Scenario scenario = runner::parse_scenario(text, "f.scn", &errors);
  if (!errors.empty() || scenario.start_line == 0)
    return 0;
  if (scenario.end && *scenario.end > kLongestRun)
    return 0;
  if (!scenario.end)
    text += "\nend 2m\n";

  runner::RunOptions options;
  options.disk_dir = fuzz::scratch_folder() + "/c";
  std::error_code ignored;
  std::filesystem::remove_all(options.disk_dir, ignored);
  runner::RunResult result = runner::run_scenario(text, "f.scn", options);
  fuzz::check(result.exit_status == 0 || result.exit_status == 1 || result.exit_status == 2,
              "an exit status other than 0, 1 or 2");
  fuzz::check(result.end_time <= kLongestRun, "the run went past its end");
  // 2: the simulated PC refused a set-up statement, which it says on the statement's line.
  if (result.exit_status == 2)
    fuzz::check(!result.errors.empty(), "a refused scenario without an error");
  return 0;
}
