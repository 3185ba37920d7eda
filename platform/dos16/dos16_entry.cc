// The C++ side of the start-up routine: the command tail split into words for program_main.
#include "platform/dos16/dos16.h"

namespace {

constexpr uint16_t kTail = 0x80;  // in the PSP: its length, the text, then CR
constexpr int kMaxWords = 64;     // 127 characters hold at most 64 words

char tail_text[128];
char* words[kMaxWords + 2];
char own_path[80];

bool blank(char c) {
  return c == ' ' || c == '\t';
}

/// Copies the command tail out of the PSP (the default transfer area shares its bytes) and cuts
/// it into words at blanks; argc.
int split_tail() {
  uint16_t psp = dos16::own_segment();
  unsigned size = dos16::far_byte(psp, kTail);
  if (size > 127)
    size = 127;
  unsigned n = 0;
  for (; n < size; ++n) {
    char c = static_cast<char>(dos16::far_byte(psp, static_cast<uint16_t>(kTail + 1 + n)));
    if (c == '\r')
      break;
    tail_text[n] = c;
  }
  tail_text[n] = '\0';

  int argc = 0;
  dos16::program_path(own_path, sizeof own_path);
  words[argc++] = own_path;
  for (char* p = tail_text; *p && argc <= kMaxWords;) {
    while (blank(*p)) *p++ = '\0';
    if (!*p)
      break;
    words[argc++] = p;
    while (*p && !blank(*p)) ++p;
  }
  words[argc] = nullptr;
  return argc;
}

}  // namespace

extern "C" [[noreturn]] void dos16_entry() {
  int argc = split_tail();
  dos16::end_program(program_main(argc, words));
}
