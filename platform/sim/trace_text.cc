// The quoted form of texts in the trace.
#include <cstdio>

#include "platform/sim/sim_context.h"

namespace sim {

// Wraps a text in quotes and escapes control characters, quotes, backslashes and bytes outside
// printable ASCII, so it stays on one trace line.
std::string quoted(std::string_view text) {
  std::string out = "\"";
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
        if (c < 0x20 || c >= 0x7F) {
          // Room for four characters and the terminator: byte 0x07 becomes \x07.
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

}  // namespace sim
