// The texts the core compares and reports.
#include "platform/windowing/text.h"

#include <cstdio>

namespace windowing {

// Compares and quotes texts byte by byte, with fixed ASCII rules that no locale changes.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z')
      x -= 32;
    if (y >= 'a' && y <= 'z')
      y -= 32;
    if (x != y)
      return false;
  }
  return true;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  // Unsigned, so that 0xE9 formats as e9; a negative char would be widened and print as ffffffe9.
  for (unsigned char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        // Bytes from 0x7F up are escaped too, which keeps the result plain ASCII.
        if (c < 0x20 || c >= 0x7F) {
          // Backslash, x, two digits and the closing zero.
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace windowing
