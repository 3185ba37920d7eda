// The program's reports on the standard error and in the event log (win32_report.h).
#include "platform/win32/win32_report.h"

namespace win32 {

void report(System& sys, const std::string& line, bool warning) {
  sys.write_console(true, (line + "\n").c_str());
  sys.report_event(!warning, line);
}

}  // namespace win32
