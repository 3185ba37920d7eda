// Any VANTREL.INI bytes, then the monitor started on the simulated PC and closed by the user
// after 4 s: the start either logs the banner or shows the start error, and at the stop the
// file keeps every key but Unreadmessages as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fresh_drive.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/profile_model.h"
#include "platform/common/profile_text.h"
#include "runner/scenario.h"
#include "runner/scenario_run.h"

namespace {

bool traced(const runner::RunResult& result, const std::string& prefix) {
  for (const std::string& line : result.trace) {
    size_t blank = line.find(' ');
    if (blank != std::string::npos && line.compare(blank + 1, prefix.size(), prefix) == 0)
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view ini(reinterpret_cast<const char*>(data), size);
  // The drive is renewed rather than made again, and the file is put on it as the scenario's
  // file statement would write it: the same bytes under the same name in a new drive.
  static const fuzz::FreshDrive drive(fuzz::scratch_folder() + "/c");
  drive.renew_with("WINDOWS/VANTREL.INI", ini);
  // The scenario is the same for every input: it is read once.
  static const runner::Scenario scenario = [] {
    std::vector<std::string> errors;
    runner::Scenario parsed =
        runner::parse_scenario("start\nat 4s user close\nend 5s\n", "f.scn", &errors);
    fuzz::check(errors.empty(), "the scenario cannot be read");
    return parsed;
  }();
  runner::RunOptions options;
  options.disk_dir = drive.path();
  runner::RunResult result = runner::run_parsed(scenario, "f.scn", options);
  fuzz::check(result.exit_status == 0 && result.errors.empty(), "the run failed");
  fuzz::check(traced(result, "log \"\\n*** System booted") || traced(result, "box \"Fatal Error\""),
              "neither the banner nor the start error");

  const std::string after = fuzz::file_bytes(options.disk_dir + "/WINDOWS/VANTREL.INI");
  auto unread = profile_text::find_value(after, "vantrel", "Unreadmessages");
  // The flag as read (a 16-bit number in signed decimal), or 1 for messages still waiting.
  fuzz::check(unread && !unread->empty(), "Unreadmessages not written back");
  long number = std::strtol(unread->c_str(), nullptr, 10);
  fuzz::check(std::to_string(number) == *unread && number >= -32768 && number <= 32767,
              "Unreadmessages written back as no 16-bit number");
  // The same bytes make the same model; the same lines but for the flag's make the same model
  // but for the flag. Only other changes need both models.
  if (after == ini || fuzz::same_lines_but(ini, after, "vantrel", "unreadmessages"))
    return 0;
  auto before = fuzz::model(ini);
  auto now = fuzz::model(after);
  before["vantrel"].erase("unreadmessages");
  now["vantrel"].erase("unreadmessages");
  if (before["vantrel"].empty())
    before.erase("vantrel");
  if (now["vantrel"].empty())
    now.erase("vantrel");
  fuzz::check(before == now, "a key other than Unreadmessages changed");
  return 0;
}
