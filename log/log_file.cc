// Placeholder: message routing and the log file (being built).
#include "log/log_file.h"

void log_line(const char*) {}
int16_t flush_log() { return 0; }
int16_t open_log() { return 0; }

void log_message(const char*, ...) {}
