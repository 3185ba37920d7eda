// Runs a Windows program of the build for a test, with its output caught, and ends it by its
// handle should it outlive its time.
#pragma once

#include <string>

namespace win32_test {

struct Ran {
  bool started = false;
  bool timed_out = false;
  unsigned long status = 0;
  std::string out, err;
};

/// The folder of the running test program, with a trailing backslash: the build's programs
/// lie beside it.
std::string program_folder();

/// Runs `command_line` in `folder` (empty: this one's), waiting `seconds` at most.
Ran run_program(const std::string& command_line, const std::string& folder, int seconds);

}  // namespace win32_test
