// The program's reports on the standard error and in the event log (win32_report.h).
#include "platform/win32/win32_report.h"

namespace win32 {

namespace {

bool starts_with(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}
bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

void report(System& sys, const std::string& line, EventKind kind) {
  sys.write_console(true, (line + "\n").c_str());
  sys.report_event(kind, line);
}

// A loss's own line may end in the words of its recovery ("... lost until writing works
// again"): a written file's recovery is told by its beginning as well.
EventKind kind_of_loss_or_recovery(const std::string& line) {
  bool written_again = starts_with(line, "writing ") && ends_with(line, " works again");
  bool port_back = ends_with(line, " is back: port reopened");
  return written_again || port_back ? EventKind::Information : EventKind::Warning;
}

}  // namespace win32
