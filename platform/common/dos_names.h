// DOS names: case folding, the 8.3 form of a host name, and wildcard patterns.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace dos_names {

/// An 8.3 name with room for its terminator: eight characters, a dot and three.
using ShortName = std::array<char, 13>;

/// Only the ASCII letters are folded, as DOS does.
char upper(char c);
std::string upper(std::string_view text);
bool iequal(std::string_view a, std::string_view b);

/// True when `name` is a valid DOS name as it stands: a base of 1 to 8 characters, at most one
/// dot, an extension of up to 3, and only characters DOS allows in a name.
bool fits_83(std::string_view name);

/// The short form of a name that does not fit 8.3: its base with blanks and dots removed and
/// other characters DOS refuses made '_', upper case, cut so that "~n" follows within 8
/// characters; then the first three characters of the part after the last dot.
/// ("Annual Report.docx", 1) gives "ANNUAL~1.DOC".
std::string short_form(std::string_view name, int n);
/// The same written into `out`, which needs no heap.
void short_form(std::string_view name, int n, ShortName& out);
/// The upper-case form of a name that fits 8.3 (it is cut to 12 characters otherwise).
void upper_83(std::string_view name, ShortName& out);

/// A wildcard name such as "*.*" or "UP??.TXT" in the 11-character form DOS compares: base and
/// extension padded with blanks, '*' filling its part with '?'.
std::string fcb_pattern(std::string_view pattern);
/// True when the 8.3 name `name` matches the 11-character `fcb` pattern.
bool fcb_match(const std::string& fcb, std::string_view name);

}  // namespace dos_names
