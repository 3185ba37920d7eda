// A machine for tests: the power-off request, the sync and the restart recorded, nothing real.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/host/host_power.h"

namespace host_test {

class RecordingPower : public host::MachinePower {
 public:
  bool accept = true;  ///< the system's answer to the power-off request
  int restart_error = EPERM;
  std::vector<std::string> calls;  ///< "power-off", "sync", "restart", in order
  /// When set, each call is also appended as a line to this file (for a program of its own).
  std::string events_file;

  bool power_off() override {
    note("power-off");
    return accept;
  }
  void sync() override { note("sync"); }
  int restart() override {
    note("restart");
    return restart_error;
  }

  /// Appends `line` to `file` in one write, so that lines of one process keep their order.
  static void append_line(const std::string& file, const std::string& line) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
      return;
    std::string text = line + "\n";
    ssize_t ignored = ::write(fd, text.data(), text.size());
    (void)ignored;
    ::close(fd);
  }

 private:
  void note(const std::string& what) {
    calls.push_back(what);
    if (!events_file.empty())
      append_line(events_file, what);
  }
};

}  // namespace host_test
