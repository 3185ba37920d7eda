// The text of an initialisation file: "[section]" lines, then "key=value" lines.
//
// Lines end in LF, CR LF or a lone CR. Section and key names are matched without regard to
// case, with the blanks around them ignored; a value is the text after the first '=' with its
// leading and trailing blanks removed. Lines before the first section, and lines that are
// neither a section nor hold an '=', belong to no key and are kept as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace profile_text {

/// What the lookups need of a file, taken from it in one pass: every section line in file
/// order, each with the key lines that follow it up to the next section line. Lines of no
/// key (blank lines, comments, lines before the first section) take no room.
struct Index {
  struct Key {
    std::string name;   ///< blanks around it removed
    std::string value;  ///< blanks around it removed
  };
  struct Section {
    std::string name;
    std::vector<Key> keys;
  };
  std::vector<Section> sections;
};

Index index_of(std::string_view text);
std::optional<std::string> find_value(const Index& index, std::string_view section,
                                      std::string_view key);
std::vector<std::string> key_names(const Index& index, std::string_view section);
std::vector<std::string> section_names(const Index& index);

/// The value of the first line of `key` in the first section named `section`.
std::optional<std::string> find_value(std::string_view text, std::string_view section,
                                      std::string_view key);
/// The key names of the first section named `section`, in file order, each once.
std::vector<std::string> key_names(std::string_view text, std::string_view section);
/// Every section name, in file order, each once.
std::vector<std::string> section_names(std::string_view text);

/// `text` with the key's line set to key=value: the first such line of the section is
/// replaced, or a line is added after the section's last key, or the section is added at the
/// end. Every other line stays byte for byte. New lines end the way the file's first line
/// does, CR LF in a new file.
std::string set_value(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value);
/// `text` without the key's lines in that section.
std::string remove_key(std::string_view text, std::string_view section, std::string_view key);
/// `text` without the section's line and its lines.
std::string remove_section(std::string_view text, std::string_view section);

/// The value of GetPrivateProfileInt: leading blanks skipped, an optional minus sign, then the
/// digits up to the first other character, as an unsigned 16-bit number (a minus sign gives
/// the number's 16-bit two's complement: "-3" is 65533). No digits give 0.
unsigned profile_int(std::string_view value);

}  // namespace profile_text
