// The port names and definitions that both serial drivers take, read the same way.
#include "platform/common/comm_definition.h"

#include <cstring>

namespace comm_definition {

namespace {

// Reads one unsigned number; false when there is none or it is too large.
bool read_number(const char*& p, unsigned long* value) {
  if (*p < '0' || *p > '9')
    return false;
  unsigned long v = 0;
  while (*p >= '0' && *p <= '9') {
    // The limit is tested after each digit, so v never passes 655359 and cannot overflow, however
    // many digits follow.
    v = v * 10 + static_cast<unsigned long>(*p - '0');
    if (v > 0xFFFFul)
      return false;
    ++p;
  }
  *value = v;
  return true;
}

// "baud,parity,data,stop" into the block; false on any malformed field.
bool parse_settings(const char* p, DCB* dcb) {
  while (*p == ' ') ++p;
  unsigned long baud = 0, data = 0, stop = 0;
  if (!read_number(p, &baud) || baud == 0 || *p++ != ',')
    return false;
  char parity = *p++;
  if (parity >= 'A' && parity <= 'Z')
    parity = static_cast<char>(parity - 'A' + 'a');
  const char* parities = "noems";
  // strchr also matches the terminating zero, so a text that ends before its parity is turned away
  // first; p has then moved past the end and must not be read again.
  const char* found = parity ? std::strchr(parities, parity) : nullptr;
  if (!found || *p++ != ',')
    return false;
  if (!read_number(p, &data) || data < 4 || data > 8 || *p++ != ',')
    return false;
  if (!read_number(p, &stop) || (stop != 1 && stop != 2) || *p != '\0')
    return false;
  // The block is written only once all four fields have passed, which is what keeps it untouched
  // on a malformed text.
  dcb->BaudRate = static_cast<UINT>(baud);
  // The place in "noems" is the code itself: "E" is lowered to 'e' and gives 2.
  dcb->Parity = static_cast<BYTE>(found - parities);
  dcb->ByteSize = static_cast<BYTE>(data);
  dcb->StopBits = static_cast<BYTE>(stop == 1 ? 0 : 2);
  return true;
}

}  // namespace

int com_number(const char* text, const char** rest) {
  if (!text)
    return 0;
  const char* com = "COM";
  for (int i = 0; i < 3; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    // Returning at the first mismatch keeps a text shorter than "COM" from being read beyond its
    // terminator.
    if (c != com[i])
      return 0;
  }
  // Just one digit is looked at: "COM12" gives 1 with rest at "2", and build_dcb then refuses it
  // for want of a colon.
  if (text[3] < '1' || text[3] > '4')
    return 0;
  if (rest)
    *rest = text + 4;
  return text[3] - '0';
}

bool build_dcb(const char* definition, DCB* dcb) {
  const char* rest = nullptr;
  int n = com_number(definition, &rest);
  // The order matters: rest is still null when n is 0, so n is tested before rest is read.
  if (n == 0 || !dcb || *rest != ':' || !parse_settings(rest + 1, dcb))
    return false;
  dcb->Id = static_cast<BYTE>(n - 1);
  return true;
}

EscapeAction escape_action(int function) {
  using Line = EscapeAction::Line;
  switch (function) {
    case SETRTS:
      return {true, Line::Rts, true};
    case CLRRTS:
      return {true, Line::Rts, false};
    case SETDTR:
      return {true, Line::Dtr, true};
    case CLRDTR:
      return {true, Line::Dtr, false};
    case SETXON:
    case SETXOFF:
      return {true, Line::None, false};
    default:
      return {};
  }
}

}  // namespace comm_definition
