// The texts the core compares and reports: names without regard to case, the trace's quoting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace windowing {

/// Equal without regard to ASCII case.
bool same_text(std::string_view a, std::string_view b);
/// A text in double quotes with the escapes \n \r \t \\ \" and \xHH for other control bytes.
std::string quoted(std::string_view text);
/// False for a resource name given as a number (MAKEINTRESOURCE).
inline bool is_text(const char* name) {
  return reinterpret_cast<uintptr_t>(name) > 0xFFFF;
}
/// The text, or "" for a null pointer.
inline std::string text_or_empty(const char* text) {
  return text ? text : "";
}

}  // namespace windowing
