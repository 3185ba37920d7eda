// The words of a program's parameter text, as both backends hand them to the program.
#pragma once

#include <string>
#include <vector>

namespace command_words {

/// The words of `text`, split on blanks and tabs; nothing else is special (quotes are kept as
/// they are). None for a null text.
std::vector<std::string> split(const char* text);

}  // namespace command_words
