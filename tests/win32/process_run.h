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

/// A program started and left running; it is ended by its handle when the object goes, unless
/// it has ended by then.
class Started {
 public:
  /// Starts `command_line` with this process's environment and its output discarded.
  explicit Started(const std::string& command_line);
  /// Follows a process that was started otherwise, by its id.
  explicit Started(unsigned long process_id);
  ~Started();
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  bool running() const;
  unsigned long id() const { return id_; }
  /// Waits `seconds` at most for the end; its exit status, or -1 when it still runs.
  long wait(int seconds);

 private:
  void* process_ = nullptr;
  unsigned long id_ = 0;
};

/// The top-level window of process `id` with class `class_name` and title `title`, looked
/// for during `seconds` at most; null when none came.
void* wait_for_window(unsigned long id, const char* class_name, const char* title, int seconds);

}  // namespace win32_test
