// The window enumeration: the skip tests that every mode shares, then the mode's own work.
#include "core/top_windows.h"

#include <cstring>

#include "core/main_window.h"
#include "core/program.h"
#include "platform/owl.h"

namespace {

const char* const kShellWords[] = {"NDW", "Progman", "QuickAccess", "Norton Desktop", nullptr};

/// The desktop shells' own windows and untitled windows are never looked at nor touched.
/// Fills `title` for the caller when the window is not skipped.
bool skipped(HWND window, WindowText& title) {
  HWND owner = GetWindow(window, GW_OWNER);
  if (owner != 0) {
    read_window_text(owner, title);
    if (title.text[0] != '\0' && text_contains(title, "Desktop"))
      return true;
  }
  read_window_text(window, title);
  if (title.text[0] == '\0')
    return true;
  return text_contains_any(title, kShellWords);
}

uint64_t byte_bit(char byte) {
  return uint64_t{1} << (static_cast<unsigned char>(byte) & 63);
}

/// False when one of the first three bytes of `word` is not in `text`: then neither is `word`.
bool may_contain(const WindowText& text, const char* word) {
  for (int i = 0; i < 3 && word[i] != '\0'; ++i) {
    if ((text.bytes & byte_bit(word[i])) == 0)
      return false;
  }
  return true;
}

}  // namespace

bool text_contains(const WindowText& text, const char* word) {
  return may_contain(text, word) && std::strstr(text.text, word) != nullptr;
}

bool text_contains_any(const WindowText& text, const char* const* words) {
  for (; *words != nullptr; ++words) {
    if (text_contains(text, *words))
      return true;
  }
  return false;
}

void read_window_text(HWND window, WindowText& text) {
  text.text[0] = '\0';
  int count = GetWindowText(window, text.text, kWindowTextLimit);
  if (count <= 0)
    text.text[0] = '\0';
  text.text[kWindowTextSize - 1] = '\0';
  uint64_t bytes = 0;
  for (const char* at = text.text; *at != '\0'; ++at) bytes |= byte_bit(*at);
  text.bytes = bytes;
}

HWND main_window_handle() {
  const TMainWindow* window = state().main_window;
  return window != nullptr ? window->HWindow : 0;
}

BOOL TMainWindow::next_top_window(HWND window, LPARAM mode) {
  WindowText title;
  if (skipped(window, title))
    return 1;
  if (mode == kDetectingMode) {
    detect_fax_state(window, title);
  } else if (mode == kClosingMode) {
    close_top_window(window, title.text);
  } else if (mode == kTerminatingMode) {
    terminate_top_window(window, title.text);
  }
  return 1;
}

void enumerate_top_windows(LPARAM mode) {
  TApplication* app = GetApplicationObject();
  HINSTANCE instance = app != nullptr ? app->hInstance : 0;
  WNDENUMPROC proc = MakeProcInstance(&TMainWindow::next_top_window, instance);
  EnumWindows(proc, mode);
  FreeProcInstance(proc);
}
