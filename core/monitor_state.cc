// Text fields and scan flags of the shared state.
#include "core/monitor_state.h"

#include <cstring>

void copy_text(char (&field)[kTextSize], const char* text) {
  if (!text)
    text = "";
  size_t n = std::strlen(text);
  if (n > kTextSize - 1)
    n = kTextSize - 1;
  std::memmove(field, text, n);
  field[n] = '\0';
}

void clear_scan_flags(MonitorState& s) {
  s.fax_busy = 0;
  s.messages_waiting = 0;
  s.receive_manager_up = 0;
  s.receive_manager_idle = 0;
}
