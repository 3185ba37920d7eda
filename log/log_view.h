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
/// True when no line completed now is drawn or shown: the main window is hidden (before its
/// first show) or not there. Nothing in the replay changes it.
bool view_lines_unseen();
/// As view_append_piece for `count` lines without NUL bytes, each with at least 500 later
/// completed lines to follow before anything can show the ring again: the count, the ring's
/// positions and the view's position move as for those lines, but their texts are not stored,
/// since every slot they take is stored again before it is read. `unseen`: view_lines_unseen()
/// as the caller found it. Returns `count`, or 0 with nothing done while a line would be drawn
/// or would join an unfinished one (then all of them would).
size_t view_pass_lines(size_t count, bool unseen);
/// Brings the end of the log into view. Returns 0.
int scroll_to_end();
/// Draws `length` characters at content position (x, y) at once; returns their extent
/// (width in the low word, height in the high word).
DWORD view_draw(const char* text, int length, int x, int y);
