// vantrel.exe's monitor over a fake serial port (COM1 to COM4 answer, CTS steady low), for the
// tests that start the real program under Windows without touching a port; every other call
// goes to Windows itself.
#include <cstdlib>
#include <string>

#include "monitor/monitor.h"
#include "platform/resources.h"
#include "resources/vantrel_resources.h"
#include "tests/win32/win32_fake.h"

namespace {

class FakePortsOnly : public win32_test::FakeWindows {
 public:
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
  [[noreturn]] void exit_process(int status) override {
    win32::real_system().exit_process(status);
    std::_Exit(status);  // not reached
  }
};

}  // namespace

int main() {
  static FakePortsOnly fake;
  for (int n = 1; n <= 4; ++n) fake.add_port("\\\\.\\COM" + std::to_string(n));
  win32::use_system(&fake);
  res::install(vantrel_resources());
  return WinMain(1, 0, const_cast<char*>(""), SW_SHOWNORMAL);
}
