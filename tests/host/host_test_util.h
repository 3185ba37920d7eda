// Helpers of the host backend's tests: a temporary folder, files, and running a program with
// its output captured.
#pragma once

#include <string>
#include <vector>

namespace host_test {

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& text);
std::string read_file(const std::string& path);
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

/// Environment settings that map every COMn onto a path that does not exist.
std::vector<std::string> missing_ports();

}  // namespace host_test
