// An X server of the test's own (Xvfb on a display number it chose itself), with or without a
// window manager, and ways to wait for what its clients show.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/host/host_test_util.h"

struct _XDisplay;

namespace host_test {

class XServer {
 public:
  /// Starts Xvfb and, when asked, openbox on it; ok() is false when either cannot run.
  explicit XServer(bool window_manager);
  bool ok() const { return !display_.empty(); }
  /// ":N"
  const std::string& display() const { return display_; }
  /// DISPLAY for a client of this server, with `more` settings after it.
  std::vector<std::string> env(std::vector<std::string> more = {}) const;
  /// One round trip on a connection of its own: once it is back, the server has sent its
  /// clients every event that the requests it had taken before made.
  void round_trip() const;
  /// Ends the server (its clients lose their connections) before this object goes.
  void stop();

 private:
  std::unique_ptr<Process> server_;
  std::unique_ptr<Process> window_manager_;
  std::string display_;
};

/// A window of this process on a connection of its own, mapped at once, carrying our process
/// id when `with_pid`; it goes with its connection when this object goes.
class OwnXWindow {
 public:
  OwnXWindow(const std::string& display, const std::string& title, bool with_pid);
  ~OwnXWindow();
  OwnXWindow(const OwnXWindow&) = delete;
  OwnXWindow& operator=(const OwnXWindow&) = delete;
  _XDisplay* connection() const { return connection_; }

 private:
  _XDisplay* connection_ = nullptr;
};

/// Asks `check` every 20 ms until it holds or `timeout_s` have passed; its last answer.
bool eventually(const std::function<bool()>& check, double timeout_s = 10);

/// True for an installed program that a test may start.
bool installed(const std::string& path);

}  // namespace host_test
