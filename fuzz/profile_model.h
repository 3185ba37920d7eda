// A small model of the initialisation file's rules, for the targets that read or write one.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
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

/// The lines of a text as the model splits them: each ends in LF, CR LF or a lone CR.
class ModelLines {
 public:
  explicit ModelLines(std::string_view text) : text_(text), ends_(text) {}
  /// The next line without its line end; false after the last.
  bool next(std::string_view& line) {
    if (at_ >= text_.size())
      return false;
    size_t end = ends_.next(at_);
    line = text_.substr(at_, end - at_);
    at_ = end;
    if (at_ < text_.size() && text_[at_] == '\r')
      ++at_;
    if (at_ < text_.size() && text_[at_] == '\n' && (at_ == end || text_[at_ - 1] == '\r'))
      ++at_;
    return true;
  }

 private:
  std::string_view text_;
  LineEnds ends_;
  size_t at_ = 0;
};

/// The name of a section line "[name]" (blanks around both), without its blanks; nothing for
/// any other line.
inline std::optional<std::string_view> section_name(std::string_view line) {
  std::string_view t = trimmed(line);
  if (t.empty() || t.front() != '[' || t.find(']') == std::string_view::npos)
    return std::nullopt;
  return trimmed(t.substr(1, t.find(']') - 1));
}

/// The model: for each section, by its name in lower case, the value of each key as the first
/// line of that key in the first section of that name gives it. A key line holds an '='.
using Keys = std::map<std::string, std::string>;
inline std::map<std::string, Keys> model(std::string_view text) {
  std::map<std::string, Keys> sections;
  Keys* current = nullptr;
  ModelLines lines(text);
  for (std::string_view line; lines.next(line);) {
    if (auto name = section_name(line)) {
      auto [it, added] = sections.try_emplace(lower(*name));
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

/// The lines of a text as the model splits them, without the key lines of one key in the first
/// section of one name: what two texts must share for their models to differ in that key alone.
class LinesBut {
 public:
  /// `section` and `key` in lower case.
  LinesBut(std::string_view text, std::string_view section, std::string_view key)
      : lines_(text), section_(section), key_(key) {}

  /// The next line that is not one of the key's in that section, without its line end; false
  /// after the last.
  bool next(std::string_view& line) {
    while (lines_.next(line)) {
      if (auto name = section_name(line)) {
        in_section_ = !section_seen_ && is(*name, section_);
        section_seen_ = section_seen_ || in_section_;
        key_seen_ = false;
        return true;
      }
      size_t eq = line.find('=');
      if (!in_section_ || eq == std::string_view::npos || !is(trimmed(line.substr(0, eq)), key_)) {
        key_seen_ = true;
        return true;
      }
    }
    return false;
  }

  /// Whether the last line given began the first section of that name.
  bool began_section() const { return in_section_ && !key_seen_; }
  /// Whether that section has begun.
  bool section_seen() const { return section_seen_; }

 private:
  /// Whether `name` is `lowered` without regard to case, as the model's lower() makes it.
  static bool is(std::string_view name, std::string_view lowered) {
    return name.size() == lowered.size() &&
           std::equal(name.begin(), name.end(), lowered.begin(), [](char n, char l) {
             return std::tolower(static_cast<unsigned char>(n)) == static_cast<unsigned char>(l);
           });
  }

  ModelLines lines_;
  std::string_view section_, key_;
  bool in_section_ = false;    ///< in the first section of that name
  bool section_seen_ = false;  ///< that section has begun
  bool key_seen_ = false;      ///< a line has been given since the last section line
};

/// True when the texts hold the same lines in the same order but for the key lines of `key` in
/// the first section named `section` (both in lower case), and for such a section's line with
/// only key lines of `key` after the last line of one text that has no such section: their
/// models are then the same but for that key, and for that section when no other key of it
/// is left. False tells nothing: the models must be compared.
inline bool same_lines_but(std::string_view a, std::string_view b, std::string_view section,
                           std::string_view key) {
  LinesBut in_a(a, section, key), in_b(b, section, key);
  std::string_view line_a, line_b;
  for (;;) {
    const bool more_a = in_a.next(line_a), more_b = in_b.next(line_b);
    if (more_a != more_b) {
      // The section added at the end with nothing but the key, as a rewrite adds it.
      LinesBut& longer = more_a ? in_a : in_b;
      const LinesBut& shorter = more_a ? in_b : in_a;
      return !shorter.section_seen() && longer.began_section() && !longer.next(line_a);
    }
    if (!more_a)
      return true;
    if (line_a != line_b)
      return false;
  }
}

}  // namespace fuzz
