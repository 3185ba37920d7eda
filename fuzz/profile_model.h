// A small model of the initialisation file's rules, for the targets that read or write one.
#pragma once

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace fuzz {

inline std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

inline std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

/// Where the lines of a text end: each CR and LF found with memchr, a library search outside
/// the coverage instrumentation, which a loop of the model's own would pay for at every byte.
class LineEnds {
 public:
  explicit LineEnds(std::string_view text)
      : text_(text), cr_(find(0, '\r')), lf_(find(0, '\n')) {}
  /// The first CR or LF at or after `at`; the text's size when there is none.
  size_t next(size_t at) {
    if (cr_ < at)
      cr_ = find(at, '\r');
    if (lf_ < at)
      lf_ = find(at, '\n');
    return cr_ < lf_ ? cr_ : lf_;
  }

 private:
  size_t find(size_t at, char c) const {
    const void* found = at < text_.size() ? std::memchr(text_.data() + at, c, text_.size() - at)
                                          : nullptr;
    return found ? static_cast<size_t>(static_cast<const char*>(found) - text_.data())
                 : text_.size();
  }
  std::string_view text_;
  size_t cr_, lf_;
};

/// The model: for each section, by its name in lower case, the value of each key as the first
/// line of that key in the first section of that name gives it. Lines end in LF, CR LF or a
/// lone CR; a section line is "[name]" (blanks around); a key line holds an '='.
using Keys = std::map<std::string, std::string>;
inline std::map<std::string, Keys> model(std::string_view text) {
  std::map<std::string, Keys> sections;
  Keys* current = nullptr;
  LineEnds ends(text);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = ends.next(at);
    std::string_view line = text.substr(at, end - at);
    at = end;
    if (at < text.size() && text[at] == '\r')
      ++at;
    if (at < text.size() && text[at] == '\n' && (at == end || text[at - 1] == '\r'))
      ++at;
    std::string_view t = trimmed(line);
    if (!t.empty() && t.front() == '[' && t.find(']') != std::string_view::npos) {
      auto [it, added] = sections.try_emplace(lower(trimmed(t.substr(1, t.find(']') - 1))));
      current = added ? &it->second : nullptr;
      continue;
    }
    size_t eq = line.find('=');
    if (current == nullptr || eq == std::string_view::npos)
      continue;
    current->try_emplace(lower(trimmed(line.substr(0, eq))), trimmed(line.substr(eq + 1)));
  }
  return sections;
}

}  // namespace fuzz
