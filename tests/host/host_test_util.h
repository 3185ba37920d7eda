// Helpers of the host backend's tests: a temporary folder, files, the disk's reports, and
// running a program with its output captured.
#pragma once

#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/common/disk_report.h"
#include "tests/support/temp_folder.h"

namespace host_test {

/// Every line the disk reports, in order.
class Reports : public DiskReporter {
 public:
  void report(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

/// A fresh folder under the system's temporary folder, removed with everything in it.
using TempDir = support::TempFolder;

void write_file(const std::string& path, const std::string& text);
/// The whole file (support::read_bytes).
inline std::string read_file(const std::string& path) {
  return support::read_bytes(path);
}
bool exists(const std::string& path);
/// An executable script that writes its working directory and then each argument on a line
/// of its own into `record`.
void write_recorder(const std::string& script, const std::string& record);

struct Run {
  int status = -1;  ///< the exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

/// Runs `argv` with `env` ("NAME=value") added to this environment, in `directory`, and waits
/// at most `timeout_s` seconds (then it is killed and status is -1).
Run run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        const std::string& directory, int timeout_s);

/// A program running on its own, killed if still there when this goes.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& directory);
  /// A forked copy of this test program running `body`, whose result is its exit status.
  template <class Body>
  static Process fork_running(Body body) {
    Process p;
    p.start_fork();
    if (p.pid_ == 0)
      ::_exit(body());
    return p;
  }
  Process(Process&& other) noexcept : pid_(other.pid_), out_(other.out_), err_(other.err_) {
    other.pid_ = -1;
  }
  ~Process();
  /// The exit status once it has ended within `timeout_s`; -1 when it did not (or by a signal).
  int wait(int timeout_s);
  std::string out() const;
  std::string err() const;
  void signal(int sig) const;
  int pid() const { return pid_; }
  /// True once it has ended, in whatever way, within `timeout_s`.
  bool ended(int timeout_s);
  /// Kills it if it is still running and waits until it has gone.
  void end();

 private:
  Process() = default;
  void start_fork();
  int pid_ = -1;
  std::string out_, err_;
};

/// Looks names up in `env` alone (null when missing), as the host's disk set-up asks for them;
/// `env` must outlive the function.
std::function<const char*(const char*)> environment_of(
    const std::map<std::string, std::string>& env);

/// Environment settings that map every COMn onto a path that does not exist.
std::vector<std::string> missing_ports();

}  // namespace host_test
