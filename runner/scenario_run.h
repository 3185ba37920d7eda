// Running a scenario on the simulated PC: what `vantrel-sim` does, callable from tests.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/sim/sim_pc.h"
#include "runner/scenario.h"

namespace runner {

struct RunOptions {
  std::string disk_dir;       ///< drive C:'s host folder; empty: a fresh temporary one, removed
  bool trace_all = false;     ///< add the detail events
  std::string svg_file;       ///< write the timeline picture here when not empty
  bool screen = false;        ///< collect the log window's rows at the end
  std::FILE* echo = nullptr;  ///< when set, each trace line is also written here as it happens
  bool echo_flush = true;     ///< flush `echo` after each line (off: the stream's buffer decides)
  bool keep_trace = true;     ///< collect the lines in RunResult::trace (off: only echo them)
};

struct RunResult {
  int exit_status = 0;              ///< 0 ran to its end; 2 unusable scenario; 1 the run failed
  std::vector<std::string> trace;   ///< "TIME EVENT" lines, as printed
  std::vector<std::string> errors;  ///< "FILE:LINE: message" lines
  std::vector<std::string> screen;  ///< with RunOptions::screen
  /// With RunOptions::screen, when the PC showed no log window at the end (it was switched off
  /// or Windows had been left): the rows as last seen, and when that was (ms).
  std::vector<std::string> last_screen;
  int64_t last_screen_time = -1;
  /// "FILE:LINE: warning: ..." for actions the PC could not carry out (an unknown window at that
  /// moment, no box to press OK on); the run goes on.
  std::vector<std::string> warnings;
  int64_t end_time = 0;     ///< the virtual time the run reached (ms)
  std::string disk_folder;  ///< drive C:'s host folder of the run (gone again when temporary)
};

/// Vantrel and TORVI as the simulated PC runs them: their entries, resources and file names.
sim::Programs vantrel_programs();

/// Runs the scenario text `text` (named `file_name` in error messages).
RunResult run_scenario(const std::string& text, const std::string& file_name,
                       const RunOptions& options);

/// Runs a scenario already taken apart by `parse_scenario` without errors, as `run_scenario`
/// runs its text: a caller that runs one scenario many times reads it once.
RunResult run_parsed(const Scenario& scenario, const std::string& file_name,
                     const RunOptions& options);

}  // namespace runner
