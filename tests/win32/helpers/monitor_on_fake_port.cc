// vantrel.exe's monitor over a fake serial port (COM1 to COM4 answer, CTS steady low), for the
// tests that start the real program under Windows without touching a port; every other call
// goes to Windows itself, but for the end of the session, which is refused.
//
//   VANTREL_FAKE_RECORD  a file that gets one line for each line request: "RTS 1", "DTR 0", ...
//   VANTREL_FAKE_CTS     1: CTS is set (the supply runs on battery) from the start
#include <cstdio>
#include <cstdlib>
#include <string>

#include "monitor/monitor.h"
#include "platform/resources.h"
#include "resources/vantrel_resources.h"
#include "tests/win32/win32_fake.h"

namespace {

class FakePortsOnly : public win32_test::FakeWindows {
 public:
  std::string record;
  bool escape_comm_function(void* handle, unsigned long function) override {
    bool done = FakeWindows::escape_comm_function(handle, function);
    const char* line = function == win32::kSetRts   ? "RTS 1\n"
                       : function == win32::kClrRts ? "RTS 0\n"
                       : function == win32::kSetDtr ? "DTR 1\n"
                       : function == win32::kClrDtr ? "DTR 0\n"
                                                    : "other\n";
    if (!record.empty()) {
      if (std::FILE* out = std::fopen(record.c_str(), "ab")) {
        std::fputs(line, out);
        std::fclose(out);
      }
    }
    return done;
  }
  void write_console(bool error, const char* text) override {
    win32::real_system().write_console(error, text);
  }
  void sleep_ms(unsigned long ms) override { win32::real_system().sleep_ms(ms); }
  bool file_exists(const std::string& path) override {
    return win32::real_system().file_exists(path);
  }
  std::string environment(const char* name) override {
    return win32::real_system().environment(name);
  }
  int run_and_wait(const std::string& path, const std::string& line) override {
    return win32::real_system().run_and_wait(path, line);
  }
  unsigned long tick_ms() override { return win32::real_system().tick_ms(); }
  void report_event(win32::EventKind kind, const std::string& text) override {
    win32::real_system().report_event(kind, text);
  }
  [[noreturn]] void exit_process(int status) override {
    win32::real_system().exit_process(status);
    std::_Exit(status);  // not reached
  }
};

}  // namespace

int main() {
  static FakePortsOnly fake;
  fake.record = win32::real_system().environment("VANTREL_FAKE_RECORD");
  bool cts = win32::real_system().environment("VANTREL_FAKE_CTS") == "1";
  for (int n = 1; n <= 4; ++n) fake.add_port("\\\\.\\COM" + std::to_string(n)).cts = cts;
  win32::use_system(&fake);
  res::install(vantrel_resources());
  return WinMain(1, 0, const_cast<char*>(""), SW_SHOWNORMAL);
}
