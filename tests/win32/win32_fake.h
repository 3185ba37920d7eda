// A fake Windows behind win32::System: ports whose lines and CTS a test sets, a console and a
// clock that are recorded, and programs that are looked up and run only on paper. Each call is
// recorded as one line of `calls`, in the order made.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/win32_serial.h"
#include "platform/win32/win32_system.h"

namespace win32_test {

/// What exit_process throws, so that a test sees the status and the program stops there.
struct Exited {
  int status;
};

class FakeWindows : public win32::System {
 public:
  struct FakePort {
    std::string path;
    bool open = false;
    bool rts = true;  ///< as a port the driver last left raised
    bool dtr = true;
    bool cts = false;
    bool waiting = false;
    unsigned long mask = 0;
    bool cts_moved = false;  ///< CTS changed since the wait under way began
    bool fail_escape = false;
    unsigned long errors = 0;  ///< what ClearCommError gives next
  };

  /// The port device `path` exists; opening it fails with `error` when not 0.
  FakePort& add_port(const std::string& path, unsigned long error = 0) {
    FakePort& port = ports_[path];
    port.path = path;
    open_errors_[path] = error;
    return port;
  }
  FakePort& port(const std::string& path) { return ports_[path]; }
  /// Moves CTS to `on`, as the supply does; a wait under way sees it.
  void set_cts(const std::string& path, bool on) {
    FakePort& p = ports_[path];
    if (p.cts != on)
      p.cts_moved = true;
    p.cts = on;
  }

  std::vector<std::string> calls;
  std::string out, err;
  unsigned long slept_ms = 0;
  std::map<std::string, std::string> env;
  std::set<std::string> files;
  int run_status = 0;

  // ---- win32::System ------------------------------------------------------------------------
  void* open_port(const char* path) override {
    calls.push_back(std::string("open ") + path);
    auto found = ports_.find(path);
    if (found == ports_.end()) {
      error_ = win32::kErrorFileNotFound;
      return nullptr;
    }
    if (open_errors_[path] != 0 || found->second.open) {
      error_ = open_errors_[path] != 0 ? open_errors_[path] : win32::kErrorAccessDenied;
      return nullptr;
    }
    found->second.open = true;
    found->second.waiting = false;
    return &found->second;
  }
  bool close_port(void* handle) override {
    FakePort* p = live(handle);
    calls.push_back("close " + name(handle));
    if (!p)
      return false;
    p->open = false;
    p->waiting = false;
    return true;
  }
  bool set_comm_state(void* handle, const win32::LineSettings& s) override {
    calls.push_back("state " + std::to_string(s.baud) + " " + std::to_string(s.byte_size) + " " +
                    std::to_string(s.parity) + " " + std::to_string(s.stop_bits));
    FakePort* p = live(handle);
    if (!p)
      return false;
    p->rts = false;  // disabled lines drop
    p->dtr = false;
    return true;
  }
  bool escape_comm_function(void* handle, unsigned long function) override {
    calls.push_back("escape " + std::to_string(function));
    FakePort* p = live(handle);
    if (!p || p->fail_escape) {
      error_ = 22;
      return false;
    }
    if (function == win32::kSetRts || function == win32::kClrRts)
      p->rts = function == win32::kSetRts;
    else if (function == win32::kSetDtr || function == win32::kClrDtr)
      p->dtr = function == win32::kSetDtr;
    else
      return false;
    return true;
  }
  bool get_comm_modem_status(void* handle, unsigned long* status) override {
    calls.push_back("modem");
    FakePort* p = live(handle);
    if (!p)
      return false;
    *status = p->cts ? win32::kMsCtsOn : 0;
    return true;
  }
  bool set_comm_mask(void* handle, unsigned long mask) override {
    calls.push_back("mask " + std::to_string(mask));
    FakePort* p = live(handle);
    if (!p)
      return false;
    p->mask = mask;
    p->waiting = false;  // a new mask ends the wait under way
    return true;
  }
  win32::WaitState wait_comm_event(void* handle, unsigned long*) override {
    calls.push_back("wait");
    FakePort* p = live(handle);
    if (!p || p->waiting)
      return win32::WaitState::Failed;
    p->waiting = true;
    p->cts_moved = false;
    return win32::WaitState::Pending;
  }
  win32::WaitState poll_comm_event(void* handle, unsigned long* events) override {
    calls.push_back("poll");
    FakePort* p = live(handle);
    if (!p || !p->waiting)
      return win32::WaitState::Failed;
    if (!(p->cts_moved && (p->mask & win32::kEvCts)))
      return win32::WaitState::Pending;
    p->waiting = false;
    *events = win32::kEvCts;
    return win32::WaitState::Fired;
  }
  unsigned long clear_comm_error(void* handle) override {
    calls.push_back("clear-error");
    FakePort* p = live(handle);
    unsigned long errors = p ? p->errors : 0;
    if (p)
      p->errors = 0;
    return errors;
  }
  unsigned long last_error() override { return error_; }

  void write_console(bool error, const char* text) override { (error ? err : out) += text; }
  void sleep_ms(unsigned long ms) override {
    calls.push_back("sleep " + std::to_string(ms));
    slept_ms += ms;
  }
  bool file_exists(const std::string& path) override {
    calls.push_back("exists " + path);
    return files.count(path) != 0;
  }
  std::string environment(const char* name) override {
    auto found = env.find(name);
    return found == env.end() ? std::string() : found->second;
  }
  int run_and_wait(const std::string& path, const std::string& command_line) override {
    calls.push_back("run " + path + " " + command_line);
    return run_status;
  }
  bool shut_down(const std::string& message, unsigned long seconds) override {
    calls.push_back("shut-down " + std::to_string(seconds) + " " + message);
    return shut_down_agrees;
  }
  bool shut_down_agrees = false;
  std::string flush_fixed_volumes() override {
    calls.push_back("flush");
    return not_flushed;
  }
  std::string not_flushed;
  /// The clock moves on by `clock_step_ms` at each reading.
  unsigned long tick_ms() override {
    unsigned long now = clock_ms;
    clock_ms += clock_step_ms;
    return now;
  }
  unsigned long clock_ms = 0xFFFFF000;  // just before it wraps
  unsigned long clock_step_ms = 0;
  /// Each entry as "error TEXT", "warning TEXT" or "information TEXT".
  void report_event(win32::EventKind kind, const std::string& text) override {
    using win32::EventKind;
    events.push_back((kind == EventKind::Error     ? "error "
                      : kind == EventKind::Warning ? "warning "
                                                   : "information ") +
                     text);
  }
  std::vector<std::string> events;
  [[noreturn]] void exit_process(int status) override {
    calls.push_back("exit " + std::to_string(status));
    throw Exited{status};
  }

  /// The calls recorded so far that start with `prefix`.
  std::vector<std::string> calls_of(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : calls) {
      if (call.rfind(prefix, 0) == 0)
        found.push_back(call);
    }
    return found;
  }

 private:
  FakePort* live(void* handle) {
    for (auto& [path, port] : ports_) {
      if (&port == handle)
        return port.open ? &port : nullptr;
    }
    return nullptr;
  }
  std::string name(void* handle) {
    for (auto& [path, port] : ports_) {
      if (&port == handle)
        return path;
    }
    return "?";
  }

  std::map<std::string, FakePort> ports_;
  std::map<std::string, unsigned long> open_errors_;
  unsigned long error_ = 0;
};

/// Puts a fresh fake in place for one test and Windows itself back afterwards.
class OnFakeWindows {
 public:
  OnFakeWindows() { win32::use_system(&fake); }
  ~OnFakeWindows() { win32::use_system(nullptr); }
  OnFakeWindows(const OnFakeWindows&) = delete;
  OnFakeWindows& operator=(const OnFakeWindows&) = delete;
  FakeWindows fake;
};

}  // namespace win32_test
