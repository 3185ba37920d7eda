// What the DOS disk tells the user about the host's files (a write that failed or works again, a
// settings file that cannot be read); each backend says it in its own way.
#pragma once

#include <string_view>

class DiskReporter {
 public:
  virtual ~DiskReporter() = default;
  /// One whole line, without its line end. Called at most once per change of a file's state:
  /// a write that keeps failing is told once, and again when writing works again.
  virtual void report(std::string_view line) = 0;
};
