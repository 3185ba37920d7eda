// The on-screen log: a ring of the last 500 completed lines, drawn as they complete.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/view_state.h"
#include "platform/win.h"

/// Adds a text of any length, with any number of line ends, to the log. Returns 0.
int view_append(const char* text);
/// As view_append, for a text of `length` characters without NUL bytes whose only line end, if
/// any, is its last character: a piece of the file as the replay reads it. Returns 0.
int view_append_piece(const char* text, size_t length);
/// Brings the end of the log into view. Returns 0.
int scroll_to_end();
/// Draws `length` characters at content position (x, y) at once; returns their extent
/// (width in the low word, height in the high word).
DWORD view_draw(const char* text, int length, int x, int y);
