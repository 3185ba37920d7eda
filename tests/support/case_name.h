// Names for the cases of parametrised tests, made from the cases' own words, so that a run
// lists the same names every time and `ctest -R` can pick a case.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace support {

/// The letters and digits of `words`, each run of other characters as one "_"; "Case" and the
/// index when no letter or digit is left.
inline std::string case_name(std::string_view words, size_t index) {
  std::string name;
  for (char c : words) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      name += c;
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name.empty() ? "Case" + std::to_string(index) : name;
}

/// The index first, for cases whose words may repeat (the same path with other attributes).
inline std::string indexed_case_name(std::string_view words, size_t index) {
  return "Case" + std::to_string(index) + "_" + case_name(words, index);
}

/// For cases whose words are a `name` member.
struct ByName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return case_name(info.param.name, info.index);
  }
};

/// For cases whose words are a `what` member.
struct ByWhat {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return case_name(info.param.what, info.index);
  }
};

}  // namespace support
