// The C++ side of the start-up routine: the command tail split into words for program_main.
#include "platform/dos16/dos16.h"

namespace {

constexpr uint16_t kTail = 0x80;  // in the PSP: its length, the text, then CR
constexpr int kMaxWords = 64;     // 127 characters hold at most 64 words

char tail_text[128];
char* words[kMaxWords + 2];
char program_path[80];

/// The program's own path, which DOS 3 and later put after the environment's last string (behind
/// a count of 1); empty when there is none.
void find_program_path() {
  uint16_t env = dos16::far_word(dos16::own_segment(), 0x2C);
  uint16_t at = 0;
  while (at < 0x8000 && (dos16::far_byte(env, at) != 0 || dos16::far_byte(env, at + 1) != 0)) ++at;
  at = static_cast<uint16_t>(at + 2);
  if (at >= 0x8000 || dos16::far_word(env, at) == 0)
    return;
  at = static_cast<uint16_t>(at + 2);
  for (unsigned n = 0; n + 1 < sizeof program_path; ++n, ++at) {
    program_path[n] = static_cast<char>(dos16::far_byte(env, at));
    if (!program_path[n])
      return;
  }
}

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
  find_program_path();
  words[argc++] = program_path;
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
