// Console output of the real-mode DOS build: standard output and standard error are DOS handles
// 1 and 2, so that the shell's redirections apply to each.
#include "platform/dos.h"
#include "platform/dos16/dos16.h"

namespace {

void write_all(uint16_t handle, const char* text) {
  unsigned left = dos16::text_length(text);
  while (left > 0) {
    unsigned n = dos16::write_handle(handle, text, left);
    if (n == 0)
      return;  // a full disk or a closed device: nothing more can be shown
    text += n;
    left -= n;
  }
}

}  // namespace

void dos::write_stdout(const char* text) {
  write_all(1, text);
}

void dos::write_stderr(const char* text) {
  write_all(2, text);
}
