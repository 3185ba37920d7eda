// The one window enumeration of the monitor, its three modes, and the reading of a window text.
#pragma once

#include <cstdint>

#include "platform/win.h"

constexpr int kDetectingMode = 0;
constexpr int kClosingMode = 157;
constexpr int kTerminatingMode = 263;

constexpr int kWindowTextSize = 256;  ///< a window text: at most 254 characters
constexpr int kWindowTextLimit = 255;

/// A window text as the enumeration reads it, with the bytes it holds noted when it is read
/// (byte b as bit b % 64 of `bytes`): a word with one of its first three bytes not among them
/// cannot be in it, which answers most of a scan's tests without a search.
struct WindowText {
  char text[kWindowTextSize];
  uint64_t bytes;
};

/// Calls next_top_window for every top-level window with `mode`.
void enumerate_top_windows(LPARAM mode);

/// A window's text as the enumeration reads it; a text that cannot be read counts as empty.
void read_window_text(HWND window, WindowText& text);

/// True when `text` holds `word`; with a list, any of its words (the list ends with a null).
bool text_contains(const WindowText& text, const char* word);
bool text_contains_any(const WindowText& text, const char* const* words);

/// The main window's handle; 0 while there is none.
HWND main_window_handle();

// What each mode does with a window that is not skipped, with its title as just read. The
// scanner does the detecting, the shutdown the closing and terminating.
void detect_fax_state(HWND window, const WindowText& title);
void close_top_window(HWND window, const char* title);
void terminate_top_window(HWND window, const char* title);
