// Text fields of the shared state.
#include "monitor/monitor_state.h"

#include <cstring>

void copy_text(char (&field)[kTextSize], const char* text) {
  if (!text) text = "";
  size_t n = std::strlen(text);
  if (n > kTextSize - 1) n = kTextSize - 1;
  std::memmove(field, text, n);
  field[n] = '\0';
}
