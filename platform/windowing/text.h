// The texts the core compares and reports: names without regard to case, the trace's quoting.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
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
/// Copies `text` into `buffer` cut to `max_count` less one, zero-terminated; the bytes copied,
/// 0 (and nothing written) without a buffer or room.
inline int copy_text(std::string_view text, char* buffer, int max_count) {
  if (!buffer || max_count <= 0)
    return 0;
  size_t n = std::min(text.size(), static_cast<size_t>(max_count - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}
/// The text, or "" for a null pointer.
inline std::string text_or_empty(const char* text) {
  return text ? text : "";
}

}  // namespace windowing
