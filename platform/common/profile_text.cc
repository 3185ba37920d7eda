// The text of an initialisation file: "[section]" lines, then "key=value" lines.
#include "platform/common/profile_text.h"

#include <algorithm>
#include <cstring>

#include "platform/common/dos_names.h"

namespace profile_text {

namespace {

// Looks up and edits section and key lines in a text held as one string. Lookups go through
// index_of, which copies names and values out in a single pass; the overloads that take text build
// such an index for one call. Edits split the text into Line offsets instead, find the section's
// Span and the key's line, and join untouched pieces of the old text around the change into a new
// string. The offsets hold only for the text they were made from.
struct Line {
  size_t begin = 0;  ///< offset of the line in the text
  size_t end = 0;    ///< offset of its line end
  size_t next = 0;   ///< offset after its line end
};

bool blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

/// Finds the line ends of a text with the library's byte search, the next CR and the next LF
/// kept ahead: each part of the text is searched once for each, however its lines end.
class LineEnds {
 public:
  explicit LineEnds(std::string_view text)
      : text_(text), cr_(find('\r', 0)), lf_(find('\n', 0)) {}

  /// The line that starts at `at`: up to the first CR or LF, which ends it as LF, CR LF or a
  /// lone CR.
  Line line_at(size_t at) {
    if (cr_ < at)
      cr_ = find('\r', at);
    if (lf_ < at)
      lf_ = find('\n', at);
    Line line;
    line.begin = at;
    line.end = std::min(cr_, lf_);
    line.next = line.end;
    if (line.next < text_.size() && text_[line.next] == '\r')
      ++line.next;
    if (line.next < text_.size() && text_[line.next] == '\n')
      ++line.next;
    return line;
  }

 private:
  size_t find(char c, size_t at) const {
    const void* found =
        at < text_.size() ? std::memchr(text_.data() + at, c, text_.size() - at) : nullptr;
    return found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - text_.data())
                            : text_.size();
  }

  std::string_view text_;
  size_t cr_, lf_;
};

std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  LineEnds ends(text);
  for (size_t at = 0; at < text.size(); at = lines.back().next) lines.push_back(ends.line_at(at));
  return lines;
}

std::string_view body(std::string_view text, const Line& line) {
  return text.substr(line.begin, line.end - line.begin);
}

/// The name of a section line, or nothing for other lines.
std::optional<std::string_view> section_of(std::string_view line) {
  line = trim(line);
  if (line.empty() || line.front() != '[')
    return std::nullopt;
  // Text after the first ']' is ignored, so "[a] x" names section "a". Without a ']' the line is
  // no section, though it may still be a key line.
  size_t close = line.find(']');
  if (close == std::string_view::npos)
    return std::nullopt;
  return trim(line.substr(1, close - 1));
}

/// The key of a key line, or nothing for other lines.
std::optional<std::string_view> key_of(std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos)
    return std::nullopt;
  return trim(line.substr(0, eq));
}

// The line must hold an '=', which callers check through key_of. Only the first one splits:
// "a=b=c" gives "b=c".
std::string_view value_of(std::string_view line) {
  return trim(line.substr(line.find('=') + 1));
}

/// Lines [first, last) of the first section named `section`; first is its section line.
struct Span {
  size_t first = 0, last = 0;
  bool found = false;
};

Span find_section(std::string_view text, const std::vector<Line>& lines, std::string_view section) {
  Span span;
  for (size_t i = 0; i < lines.size(); ++i) {
    auto name = section_of(body(text, lines[i]));
    if (!name)
      continue;
    // Any section line ends the span, even one that repeats the same name, so later sections of
    // that name are not reached.
    if (span.found) {
      span.last = i;
      return span;
    }
    if (dos_names::iequal(*name, trim(section))) {
      span.found = true;
      span.first = i;
    }
  }
  // Reached when the section runs to the end of the text or is missing; only `found` tells the two
  // apart.
  span.last = lines.size();
  return span;
}

/// The index of the key's first line in the section, or lines.size().
size_t find_key(std::string_view text, const std::vector<Line>& lines, const Span& span,
                std::string_view key) {
  // Starts past the section line, which could itself hold an '=', as in "[a=b]".
  for (size_t i = span.first + 1; i < span.last; ++i) {
    auto name = key_of(body(text, lines[i]));
    if (name && dos_names::iequal(*name, trim(key)))
      return i;
  }
  return lines.size();
}

std::string line_end_of(std::string_view text, const std::vector<Line>& lines) {
  // A first line without an end has nothing to copy, so it gets the default as well.
  if (lines.empty() || lines[0].end == lines[0].next)
    return "\r\n";
  return std::string(text.substr(lines[0].end, lines[0].next - lines[0].end));
}

// Names differing only in case are one name in a profile; the first spelling stays.
void add_unless_seen(std::vector<std::string>& names, std::string_view name) {
  for (const auto& n : names)
    if (dos_names::iequal(n, name))
      return;
  names.emplace_back(name);
}

}  // namespace

namespace {

/// Calls `visit` with each line of the text, without its line end, until it returns false.
template <typename Visit>
void visit_lines(std::string_view text, Visit visit) {
  LineEnds ends(text);
  for (size_t at = 0; at < text.size();) {
    const Line found = ends.line_at(at);
    at = found.next;
    if (!visit(body(text, found)))
      return;
  }
}

}  // namespace

Index index_of(std::string_view text) {
  Index index;
  visit_lines(text, [&](std::string_view line) {
    if (auto name = section_of(line)) {
      index.sections.push_back(Index::Section{std::string(*name), {}});
    } else if (auto key = key_of(line); key && !index.sections.empty()) {
      index.sections.back().keys.push_back(
          Index::Key{std::string(*key), std::string(value_of(line))});
    }
    return true;
  });
  return index;
}

namespace {

// The pointer leads into `index` and is good only while that lives unchanged.
const Index::Section* first_section(const Index& index, std::string_view section) {
  for (const Index::Section& s : index.sections)
    if (dos_names::iequal(s.name, trim(section)))
      return &s;
  return nullptr;
}

}  // namespace

std::optional<std::string> find_value(const Index& index, std::string_view section,
                                      std::string_view key) {
  const Index::Section* s = first_section(index, section);
  if (s == nullptr)
    return std::nullopt;
  for (const Index::Key& k : s->keys)
    if (dos_names::iequal(k.name, trim(key)))
      return k.value;
  return std::nullopt;
}

std::vector<std::string> key_names(const Index& index, std::string_view section) {
  std::vector<std::string> names;
  const Index::Section* s = first_section(index, section);
  if (s == nullptr)
    return names;
  // A line such as "=x" has an empty key name; it stays in the index but is not listed.
  for (const Index::Key& k : s->keys)
    if (!k.name.empty())
      add_unless_seen(names, k.name);
  return names;
}

std::vector<std::string> section_names(const Index& index) {
  std::vector<std::string> names;
  for (const Index::Section& s : index.sections) add_unless_seen(names, s.name);
  return names;
}

// The lines are read only up to the key's line or the end of the first section of that name,
// and nothing else of the file is kept: one value costs no index of the whole file.
std::optional<std::string> find_value(std::string_view text, std::string_view section,
                                      std::string_view key) {
  section = trim(section);
  key = trim(key);
  bool inside = false;
  std::optional<std::string> value;
  visit_lines(text, [&](std::string_view line) {
    if (auto name = section_of(line)) {
      if (inside)
        return false;  // the end of the first section of that name
      inside = dos_names::iequal(*name, section);
    } else if (inside) {
      if (auto name = key_of(line); name && dos_names::iequal(*name, key)) {
        value = std::string(value_of(line));
        return false;
      }
    }
    return true;
  });
  return value;
}

std::vector<std::string> key_names(std::string_view text, std::string_view section) {
  return key_names(index_of(text), section);
}

std::vector<std::string> section_names(std::string_view text) {
  return section_names(index_of(text));
}

std::string set_value(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
  auto lines = split_lines(text);
  std::string eol = line_end_of(text, lines);
  std::string key_line = std::string(trim(key)) + "=" + std::string(value);
  Span span = find_section(text, lines, section);
  std::string out;
  if (!span.found) {
    out = text;
    // An unfinished last line is ended first, or the new section line would be glued onto it.
    if (!out.empty() && out.back() != '\n' && out.back() != '\r')
      out += eol;
    // One piece at a time: g++ 12 warns falsely (-Wrestrict) on a "[" + ... chain.
    out += '[';
    out += trim(section);
    out += ']';
    out += eol;
    out += key_line;
    out += eol;
    return out;
  }
  size_t i = find_key(text, lines, span, key);
  // Only the text between the line's begin and end is swapped; its own line end stays, even where
  // it differs from the first line's. Later duplicates of the key are left alone.
  if (i != lines.size()) {
    out = text.substr(0, lines[i].begin);
    out += key_line;
    out += text.substr(lines[i].end);
    return out;
  }
  // After the section's last key line, so that blank lines between sections stay between them.
  size_t after = span.first;
  // Comments count as well as keys. In "[a]", "x=1", "", "[b]" a new key lands between "x=1" and
  // the empty line; in a section with only blank lines it follows the section line.
  for (size_t j = span.first + 1; j < span.last; ++j)
    if (!trim(body(text, lines[j])).empty())
      after = j;
  const Line& last = lines[after];
  out = text.substr(0, last.next);
  // The last line of the text may lack a line end, and needs one before another line can follow.
  if (last.next == last.end)
    out += eol;
  out += key_line + eol;
  out += text.substr(last.next);
  return out;
}

std::string remove_key(std::string_view text, std::string_view section, std::string_view key) {
  auto lines = split_lines(text);
  Span span = find_section(text, lines, section);
  if (!span.found)
    return std::string(text);
  std::string out(text.substr(0, lines[span.first].begin));
  for (size_t i = span.first; i < lines.size(); ++i) {
    // The section line and lines past the span get no key name, so they are always copied. Every
    // duplicate of the key inside the span is dropped, not just the first.
    auto name = i > span.first && i < span.last ? key_of(body(text, lines[i])) : std::nullopt;
    if (name && dos_names::iequal(*name, trim(key)))
      continue;
    out += text.substr(lines[i].begin, lines[i].next - lines[i].begin);
  }
  return out;
}

std::string remove_section(std::string_view text, std::string_view section) {
  auto lines = split_lines(text);
  Span span = find_section(text, lines, section);
  if (!span.found)
    return std::string(text);
  // The cut runs to the next section line, taking comments and blank lines with it. A later
  // section of the same name stays and becomes the one that lookups find.
  std::string out(text.substr(0, lines[span.first].begin));
  if (span.last < lines.size())
    out += text.substr(lines[span.last].begin);
  return out;
}

unsigned profile_int(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && blank(value[i])) ++i;
  bool negative = i < value.size() && value[i] == '-';
  if (negative)
    ++i;
  unsigned n = 0;
  // Masking at each step keeps the number modulo 65536, so "65537" gives 1 and long digit runs
  // cannot overflow.
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
    n = (n * 10 + static_cast<unsigned>(value[i] - '0')) & 0xFFFFu;
  // The second mask matters for "-0", where 0x10000 - 0 has to come back to 0.
  if (negative)
    n = (0x10000u - n) & 0xFFFFu;
  return n;
}

}  // namespace profile_text
