// UTF-8 and ISO 8859-1 to Windows-1252, for the titles of other programs' windows.
#include "platform/host/host_cp1252.h"

#include <cstdint>

namespace host {
namespace {

/// The characters that Windows-1252 puts at 0x80 to 0x9F; 0 where it has none.
constexpr char32_t kHighRow[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char byte_for(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
    return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (kHighRow[i] == c)
      return static_cast<char>(0x80 + i);
  return '?';
}

/// Decodes one character at `at`; false (and `at` one byte on) when the bytes there are not
/// a well-formed UTF-8 sequence.
bool next_char(std::string_view s, size_t* at, char32_t* c) {
  auto b = static_cast<uint8_t>(s[*at]);
  int extra = b < 0x80             ? 0
              : (b & 0xE0) == 0xC0 ? 1
              : (b & 0xF0) == 0xE0 ? 2
              : (b & 0xF8) == 0xF0 ? 3
                                   : -1;
  if (extra < 0 || *at + static_cast<size_t>(extra) >= s.size()) {
    ++*at;
    return false;
  }
  char32_t value = extra == 0 ? b : b & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    auto cont = static_cast<uint8_t>(s[*at + static_cast<size_t>(i)]);
    if ((cont & 0xC0) != 0x80) {
      ++*at;
      return false;
    }
    value = (value << 6) | (cont & 0x3F);
  }
  constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
  if (value < kLeast[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++*at;
    return false;
  }
  *at += static_cast<size_t>(extra) + 1;
  *c = value;
  return true;
}

}  // namespace

std::string cp1252_from_utf8(std::string_view utf8) {
  std::string out;
  for (size_t at = 0; at < utf8.size() && utf8[at] != '\0';) {
    char32_t c = 0;
    out += next_char(utf8, &at, &c) ? byte_for(c) : '?';
  }
  return out;
}

std::string cp1252_from_latin1(std::string_view latin1) {
  std::string out;
  for (char ch : latin1) {
    if (ch == '\0')
      break;
    auto b = static_cast<uint8_t>(ch);
    out += b >= 0x80 && b < 0xA0 ? '?' : ch;
  }
  return out;
}

}  // namespace host
