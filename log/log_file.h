// Routing of every message to the log view and the log file, and the file itself.
#pragma once

#include <cstdint>

constexpr const char* kLogFileName = "VANTREL.LOG";

/// The view first, then the file when it is open. Never flushes.
void log_line(const char* text);
/// Closes and reopens the file so that everything written is on the disk; a file that cannot be
/// reopened is left closed, so that each message and the next flush try it again. Nothing when
/// it was never opened. Returns 0.
int16_t flush_log();
/// Opens the file and replays it into the view; -1 with the start error text on failure.
int16_t open_log();

/// Formats a catalogue message in full and routes it through log_line; never flushes.
/// Conversions: %s (a null argument is written as "(null)"), %d (int) and %%; anything else
/// after a % is written as it stands. Arguments are copied literally, so a % inside a window
/// title reaches the log unchanged. There is no length limit: a message longer than the
/// routing buffer (1024 bytes) is handed to log_line in consecutive pieces, which the view
/// joins and the file stores as one text. Nothing is allocated.
void log_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
