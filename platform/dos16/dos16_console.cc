// Console output of the real-mode DOS build: standard output and standard error are DOS handles
// 1 and 2, so that the shell's redirections apply to each. Both are in text mode, as a DOS C
// program's are: each '\n' goes out as CR LF, since DOS's console moves down a line on LF alone
// but stays in its column.
#include "platform/dos.h"
#include "platform/dos16/dos16.h"

namespace {

/// False when the handle takes no more (a full disk, a closed device).
bool write_bytes(uint16_t handle, const char* bytes, unsigned size) {
  while (size > 0) {
    unsigned n = dos16::write_handle(handle, bytes, size);
    if (n == 0)
      return false;
    bytes += n;
    size -= n;
  }
  return true;
}

void write_text(uint16_t handle, const char* text) {
  if (!text)
    return;
  while (*text) {
    unsigned run = 0;
    while (text[run] && text[run] != '\n') ++run;
    if (!write_bytes(handle, text, run))
      return;
    text += run;
    if (*text == '\n') {
      if (!write_bytes(handle, "\r\n", 2))
        return;
      ++text;
    }
  }
}

}  // namespace

void dos::write_stdout(const char* text) {
  write_text(1, text);
}

void dos::write_stderr(const char* text) {
  write_text(2, text);
}
