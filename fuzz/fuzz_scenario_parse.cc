// The scenario parser on any text: it ends, every error names the file and a line of the
// text, and a scenario it accepts keeps its times within a week.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "runner/scenario.h"
#include "runner/scenario_lex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> errors;
  runner::Scenario scenario = runner::parse_scenario(text, "f.scn", &errors);

  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  for (const std::string& error : errors) {
    fuzz::check(error.rfind("f.scn:", 0) == 0, "an error without the file name");
    size_t line = std::strtoul(error.c_str() + 6, nullptr, 10);
    fuzz::check(line >= 1 && line <= lines + 1, "an error on a line the text does not have");
  }
  if (!errors.empty())
    return 0;
  int last = 0;
  for (const runner::Statement& s : scenario.timeline) {
    fuzz::check(s.time >= 0 && s.time <= runner::kMaxTime, "a time beyond a week");
    fuzz::check(s.line > scenario.start_line, "a timeline statement before start");
    fuzz::check(s.line >= last, "timeline statements out of file order");
    last = s.line;
  }
  for (const runner::Statement& s : scenario.setup)
    fuzz::check(s.line < scenario.start_line, "a set-up statement after start");
  if (scenario.end)
    fuzz::check(*scenario.end >= 0 && *scenario.end <= runner::kMaxTime, "an end beyond a week");
  return 0;
}
