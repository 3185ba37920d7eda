// Placeholder: the timestamp text (being built).
#include "log/timestamp.h"

const char* timestamp_text(char (&buffer)[kTimestampSize]) {
  buffer[0] = '\0';
  return buffer;
}
