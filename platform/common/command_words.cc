// Splitting a parameter text into words without any shell.
#include "platform/common/command_words.h"

namespace command_words {

std::vector<std::string> split(const char* text) {
  std::vector<std::string> words;
  if (!text)
    return words;
  std::string word;
  for (const char* p = text;; ++p) {
    if (*p == '\0' || *p == ' ' || *p == '\t') {
      if (!word.empty())
        words.push_back(word);
      word.clear();
      if (*p == '\0')
        break;
    } else {
      word += *p;
    }
  }
  return words;
}

}  // namespace command_words
