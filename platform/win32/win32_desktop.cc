// The running applications on Windows' desktop (win32_desktop.h).
#include "platform/win32/win32_desktop.h"

namespace win32 {

bool may_end(const ProcessFacts& process) {
  return process.id != 0 && !process.own && !process.shell && process.same_session_and_user;
}

bool is_application_window(bool visible, const ProcessFacts& process) {
  return visible && may_end(process);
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

bool is_seen(native::Handle hwnd) {
  unsigned long process = native::window_process(hwnd);
  if (process != 0 && process == native::own_process())
    return true;
  return native::is_visible(hwnd) &&
         is_application_window(true, process_facts(process, native::shell_process()));
}

}  // namespace win32
