// The running applications on Windows' desktop (win32_desktop.h).
#include "platform/win32/win32_desktop.h"

namespace win32 {

bool may_end(const ProcessFacts& process) {
  return process.id != 0 && !process.own && !process.shell && process.same_session_and_user;
}

bool is_shown_window(const WindowFacts& window) {
  bool tool = (window.ex_style & kWsExToolWindow) != 0 && (window.ex_style & kWsExAppWindow) == 0;
  return window.visible && !tool && !window.cloaked;
}

bool is_application_window(const WindowFacts& window, const ProcessFacts& process) {
  return is_shown_window(window) && may_end(process);
}

ProcessFacts process_facts(unsigned long process_id, unsigned long shell) {
  ProcessFacts facts;
  facts.id = process_id;
  facts.own = process_id != 0 && process_id == native::own_process();
  facts.shell = process_id != 0 && process_id == shell;
  // Asked only when it can matter: it opens the process.
  facts.same_session_and_user =
      process_id != 0 && !facts.own && !facts.shell && native::same_session_and_user(process_id);
  return facts;
}

WindowFacts window_facts(native::Handle hwnd) {
  WindowFacts facts;
  facts.visible = native::is_visible(hwnd);
  if (!facts.visible)
    return facts;
  facts.ex_style = native::ex_style(hwnd);
  if (is_shown_window(facts))
    facts.cloaked = native::is_cloaked(hwnd);
  return facts;
}

bool is_application_window(native::Handle hwnd, unsigned long shell) {
  // The process is opened only for a window that is shown.
  return is_shown_window(window_facts(hwnd)) &&
         may_end(process_facts(native::window_process(hwnd), shell));
}

bool is_seen(native::Handle hwnd) {
  unsigned long process = native::window_process(hwnd);
  if (process != 0 && process == native::own_process())
    return true;
  return is_application_window(hwnd, native::shell_process());
}

}  // namespace win32
