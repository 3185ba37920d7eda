// DOS names: case folding, the 8.3 form of a host name, and wildcard patterns.
#include "platform/common/dos_names.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace dos_names {

namespace {

bool allowed_in_name(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x80)
    return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
    return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// Writes what DOS allows of one part of a name, upper case, at most `most` characters of it;
// gives how many it wrote.
size_t put_clean_part(std::string_view part, char* out, size_t most) {
  size_t written = 0;
  for (char c : part) {
    if (written == most)
      break;
    if (c == ' ' || c == '.')
      continue;
    out[written++] = allowed_in_name(c) ? upper(c) : '_';
  }
  return written;
}

// One part of a wildcard name: at most `width` characters, '*' filling the rest with '?'.
std::string fcb_part(std::string_view part, size_t width) {
  std::string out;
  for (char c : part) {
    if (out.size() == width)
      break;
    if (c == '*') {
      out.append(width - out.size(), '?');
      break;
    }
    out += upper(c);
  }
  out.append(width - out.size(), ' ');
  return out;
}

}  // namespace

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper(c);
  return out;
}

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i]))
      return false;
  return true;
}

bool fits_83(std::string_view name) {
  if (name == "." || name == "..")
    return true;
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3)
    return false;
  if (dot != std::string_view::npos && ext.empty())
    return false;
  for (char c : base)
    if (!allowed_in_name(c))
      return false;
  for (char c : ext)
    if (!allowed_in_name(c))
      return false;
  return true;
}

void short_form(std::string_view name, int n, ShortName& out) {
  size_t dot = name.rfind('.');
  // A name that starts with its only dot (".profile") has no extension but a base.
  if (dot == 0)
    dot = std::string_view::npos;
  char number[16];
  const size_t digits =
      static_cast<size_t>(std::to_chars(number, number + sizeof number, n).ptr - number);
  // "~n" within the 8 characters of the base; a number too long for that leaves only the "~".
  const size_t tail = digits < 7 ? digits + 1 : 1;
  size_t at = put_clean_part(name.substr(0, dot), out.data(), 8 - tail);
  if (at == 0)
    out[at++] = '_';
  out[at++] = '~';
  if (tail > 1) {
    std::memcpy(out.data() + at, number, digits);
    at += digits;
  }
  if (dot != std::string_view::npos) {
    size_t ext = put_clean_part(name.substr(dot + 1), out.data() + at + 1, 3);
    if (ext > 0) {
      out[at] = '.';
      at += ext + 1;
    }
  }
  out[at] = '\0';
}

std::string short_form(std::string_view name, int n) {
  ShortName form;
  short_form(name, n, form);
  return std::string(form.data());
}

void upper_83(std::string_view name, ShortName& out) {
  size_t length = std::min(name.size(), out.size() - 1);
  for (size_t i = 0; i < length; ++i) out[i] = upper(name[i]);
  out[length] = '\0';
}

std::string fcb_pattern(std::string_view pattern) {
  if (pattern == "." || pattern == "..")
    return fcb_part(pattern, 8) + "   ";
  size_t dot = pattern.find('.');
  std::string_view base = pattern.substr(0, dot);
  std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1);
  return fcb_part(base, 8) + fcb_part(ext, 3);
}

bool fcb_match(const std::string& fcb, std::string_view name) {
  std::string form = fcb_pattern(name);
  if (fcb.size() != form.size())
    return false;
  for (size_t i = 0; i < form.size(); ++i)
    if (fcb[i] != '?' && fcb[i] != form[i])
      return false;
  return true;
}

}  // namespace dos_names
