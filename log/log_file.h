// Routing of every message to the log view and the log file, and the file itself.
#pragma once

#include <cstdint>

constexpr const char* kLogFileName = "VANTREL.LOG";

/// The view first, then the file when it is open. Never flushes.
void log_line(const char* text);
/// Closes and reopens the file so that everything written is on the disk. Returns 0.
int16_t flush_log();
/// Opens the file and replays it into the view; -1 with the start error text on failure.
int16_t open_log();
