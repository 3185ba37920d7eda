// Runs a scenario with the detail events in its trace (ticks, size changes, the calls a set-up
// made fail), keeping the trace and the log file as light_test::run does.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "runner/scenario_run.h"
#include "tests/light_run.h"

namespace full_trace {

/// Runs `scenario` on a fresh disk with `--trace all`; the log file is C:\VANTREL.LOG as long as
/// the scenario keeps the monitor's directory at C:\.
inline light_test::Outcome run(const std::string& scenario) {
  char pattern[] = "/tmp/vantrel_full_trace_XXXXXX";
  const char* made = mkdtemp(pattern);
  light_test::Outcome out;
  if (made == nullptr) {
    ADD_FAILURE() << "no temporary folder";
    return out;
  }
  std::filesystem::path folder = made;
  runner::RunOptions options;
  options.disk_dir = folder.string();
  options.trace_all = true;
  out.result = runner::run_scenario(scenario, "case.scn", options);
  for (const std::string& error : out.result.errors) ADD_FAILURE() << error;
  for (const std::string& line : out.result.trace) {
    light_test::Event e;
    size_t blank = line.find(' ');
    e.time = std::strtoll(line.substr(0, blank).c_str(), nullptr, 10);
    e.text = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    out.events.push_back(e);
  }
  out.log = light_test::without_cr(light_test::disk_file(folder, "C:\\VANTREL.LOG"));
  out.ini = light_test::without_cr(light_test::disk_file(folder, "C:\\WINDOWS\\VANTREL.INI"));
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return out;
}

}  // namespace full_trace
