// The timestamp text of log messages: "Mon Jan 03 09:05:07 1994" and a line end.
#pragma once

constexpr int kTimestampSize = 26;  ///< 24 characters, the line end and a terminator

/// Formats the current local time into `buffer`; returns it.
const char* timestamp_text(char (&buffer)[kTimestampSize]);
