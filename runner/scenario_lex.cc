// Words, texts and times of a scenario line.
#include "runner/scenario_lex.h"

namespace runner {
namespace {

// Cuts a scenario line into tokens and turns words into texts, counts and times. split_line walks
// the line once and hands quoted stretches to read_text, which finds the closing quote and lets
// unescape translate what lies between. parse_integer and parse_time build on parse_count with
// limits of their own. No state is kept between calls; failure is false with a message, or an
// empty optional.
bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

/// Reads a text from the opening quote at `pos`; leaves `pos` after the closing quote.
bool read_text(std::string_view line, size_t* pos, std::string* out, std::string* error) {
  size_t start = *pos + 1;
  size_t i = start;
  while (i < line.size() && line[i] != '"') {
    // Step over the character after a backslash, so that \" does not close the text. Whether the
    // escape is a known one is left to unescape.
    if (line[i] == '\\' && i + 1 < line.size())
      ++i;
    ++i;
  }
  if (i >= line.size()) {
    *error = "missing closing quote";
    return false;
  }
  *pos = i + 1;
  return unescape(line.substr(start, i - start), out, error);
}

}  // namespace

// Appends to `out` rather than replacing it, so split_line can join several stretches into one
// word. On failure `out` keeps what came before the bad escape.
bool unescape(std::string_view inside, std::string* out, std::string* error) {
  for (size_t i = 0; i < inside.size(); ++i) {
    char c = inside[i];
    if (c != '\\') {
      *out += c;
      continue;
    }
    if (++i >= inside.size()) {
      *error = "a backslash ends the text";
      return false;
    }
    switch (inside[i]) {
      case 'n':
        *out += '\n';
        break;
      case 'r':
        *out += '\r';
        break;
      case 't':
        *out += '\t';
        break;
      case '\\':
        *out += '\\';
        break;
      case '"':
        *out += '"';
        break;
      case 'x': {
        // The bounds are tested before each digit is read, so a text ending in \x4 fails instead
        // of reading past its end.
        int high = i + 1 < inside.size() ? hex_digit(inside[i + 1]) : -1;
        int low = i + 2 < inside.size() ? hex_digit(inside[i + 2]) : -1;
        if (high < 0 || low < 0) {
          *error = "\\x needs two hex digits";
          return false;
        }
        *out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        *error = std::string("unknown escape \\") + inside[i];
        return false;
    }
  }
  return true;
}

bool split_line(std::string_view line, std::vector<Token>* tokens, std::string* error,
                size_t* comment_at) {
  tokens->clear();
  *comment_at = line.size();
  size_t pos = 0;
  while (true) {
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    if (pos >= line.size())
      return true;
    if (line[pos] == '#') {
      *comment_at = pos;
      return true;
    }
    Token token;
    token.column = pos;
    size_t texts = 0;
    bool only_text = line[pos] == '"';
    while (pos < line.size() && !is_blank(line[pos])) {
      if (line[pos] == '"') {
        if (!read_text(line, &pos, &token.value, error))
          return false;
        ++texts;
      } else {
        token.value += line[pos++];
        only_text = false;
      }
    }
    // "a" counts as quoted, while x="a" and "a""b" do not, though their values are joined in the
    // same way.
    token.quoted = only_text && texts == 1;
    tokens->push_back(std::move(token));
  }
}

std::optional<int64_t> parse_count(std::string_view text, int64_t max) {
  if (text.empty())
    return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    int digit = c - '0';
    if (value > (max - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<int64_t> parse_integer(std::string_view text, int64_t min, int64_t max) {
  if (!text.empty() && text[0] == '-') {
    auto magnitude = parse_count(text.substr(1), -min);
    if (!magnitude)
      return std::nullopt;
    return -*magnitude;
  }
  return parse_count(text, max);
}

std::optional<int64_t> parse_time(std::string_view text) {
  // A digits-only text over the limit falls through to the loop below, where its missing unit
  // gives scale 0 and so no result.
  if (auto plain = parse_count(text, kMaxTime))
    return plain;
  if (text.empty())
    return std::nullopt;
  int64_t total = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t digits = pos;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == pos)
      return std::nullopt;
    size_t unit_end = digits;
    while (unit_end < text.size() && (text[unit_end] < '0' || text[unit_end] > '9')) ++unit_end;
    std::string_view unit = text.substr(digits, unit_end - digits);
    // The unit is compared whole, so 500ms is not taken for minutes; 1m30s gives 60000 + 30000 =
    // 90000.
    int64_t scale = unit == "ms"  ? 1
                    : unit == "s" ? 1000
                    : unit == "m" ? 60000
                    : unit == "h" ? 3600000
                                  : 0;
    if (scale == 0)
      return std::nullopt;
    // Capping the count at kMaxTime / scale keeps the product in range, and the second test does
    // so for the sum: after 100h, 244800000 ms are left, so a further 69h (248400000) is refused.
    auto count = parse_count(text.substr(pos, digits - pos), kMaxTime / scale);
    if (!count || *count * scale > kMaxTime - total)
      return std::nullopt;
    total += *count * scale;
    pos = unit_end;
  }
  return total;
}

}  // namespace runner
