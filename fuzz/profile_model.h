// A small model of the initialisation file's rules, for the targets that read or write one.
#pragma once

#include <cctype>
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

/// The model: for each section, by its name in lower case, the value of each key as the first
/// line of that key in the first section of that name gives it. Lines end in LF, CR LF or a
/// lone CR; a section line is "[name]" (blanks around); a key line holds an '='.
using Keys = std::map<std::string, std::string>;
inline std::map<std::string, Keys> model(std::string_view text) {
  std::map<std::string, Keys> sections;
  Keys* current = nullptr;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end;
    if (at < text.size() && text[at] == '\r')
      ++at;
    if (at < text.size() && text[at] == '\n' && (at == end || text[at - 1] == '\r'))
      ++at;
    std::string_view t = trimmed(line);
    if (!t.empty() && t.front() == '[' && t.find(']') != std::string_view::npos) {
      std::string name = lower(trimmed(t.substr(1, t.find(']') - 1)));
      current = sections.count(name) ? nullptr : &sections[name];
      continue;
    }
    size_t eq = line.find('=');
    if (current == nullptr || eq == std::string_view::npos)
      continue;
    current->emplace(lower(trimmed(line.substr(0, eq))), std::string(trimmed(line.substr(eq + 1))));
  }
  return sections;
}

}  // namespace fuzz
