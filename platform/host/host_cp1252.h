// Window titles of the X11 desktop in the single-byte character set the Parts compare against
// (Windows-1252): every character outside it becomes "?".
#pragma once

#include <string>
#include <string_view>

namespace host {

/// UTF-8 text as Windows-1252. Each malformed byte becomes one "?"; the text ends at a NUL.
std::string cp1252_from_utf8(std::string_view utf8);
/// ISO 8859-1 text (X11's STRING) as Windows-1252: the C1 controls become "?".
std::string cp1252_from_latin1(std::string_view latin1);

}  // namespace host
