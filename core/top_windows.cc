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
    if (title[0] != '\0' && text_contains(title, "Desktop"))
      return true;
  }
  read_window_text(window, title);
  if (title[0] == '\0')
    return true;
  return text_contains_any(title, kShellWords);
}

}  // namespace

bool text_contains(const char* text, const char* word) {
  return std::strstr(text, word) != nullptr;
}

bool text_contains_any(const char* text, const char* const* words) {
  for (; *words != nullptr; ++words) {
    if (text_contains(text, *words))
      return true;
  }
  return false;
}

void read_window_text(HWND window, WindowText& text) {
  text[0] = '\0';
  int count = GetWindowText(window, text, kWindowTextLimit);
  if (count <= 0)
    text[0] = '\0';
  text[kWindowTextSize - 1] = '\0';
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
    close_top_window(window, title);
  } else if (mode == kTerminatingMode) {
    terminate_top_window(window, title);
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
