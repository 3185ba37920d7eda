// Words, texts and times of a scenario line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

/// One blank-separated word of a line. Double quotes may open a text anywhere in it
/// (`menu="first item"`); `value` holds the word with its texts unescaped.
struct Token {
  std::string value;
  bool quoted = false;  ///< the whole word was one text in double quotes
  size_t column = 0;    ///< where the word starts in the line, counting from 0
};

/// Splits `line` into words. A `#` at the start of a word, outside quotes, begins a comment
/// that runs to the end of the line. False with `error` set for a text left open or a bad
/// escape; `comment_at` is where the comment starts (or the line's length).
bool split_line(std::string_view line, std::vector<Token>* tokens, std::string* error,
                size_t* comment_at);

/// Unescapes the inside of a text: \n \r \t \\ \" \xHH. False with `error` set on a bad escape.
bool unescape(std::string_view inside, std::string* out, std::string* error);

/// The largest time a scenario may name: seven days, in milliseconds.
constexpr int64_t kMaxTime = 7LL * 24 * 60 * 60 * 1000;

/// A time in milliseconds: a plain number, or a sum of parts such as 1h, 2m, 3s, 500ms in any
/// order (1m30s). Nothing when the text is no time or lies beyond kMaxTime.
std::optional<int64_t> parse_time(std::string_view text);

/// A decimal number without sign in [0, max]; nothing otherwise.
std::optional<int64_t> parse_count(std::string_view text, int64_t max);
/// A decimal number with an optional leading minus in [min, max]; nothing otherwise.
std::optional<int64_t> parse_integer(std::string_view text, int64_t min, int64_t max);

}  // namespace runner
