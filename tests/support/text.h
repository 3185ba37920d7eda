// Texts as the tests compare them.
#pragma once

#include <string>
#include <string_view>

namespace support {

/// `text` without its carriage returns: a DOS file's CR LF line ends as plain \n.
inline std::string without_cr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r')
      out += c;
  return out;
}

}  // namespace support
