// The fuzz targets' model of an initialisation file, and the settings_run target's shortcut
// past it: texts that hold the same lines but for one key's in one section have the same model
// but for that key. The shortcut may say so only when the models agree, and says so for the
// rewrites the monitor makes.
#include "fuzz/profile_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

/// The model without the key, and without the section when no other key of it is left, as the
/// settings_run target compares the file before and after a run.
std::map<std::string, fuzz::Keys> model_but(const std::string& text, const std::string& section,
                                            const std::string& key) {
  auto model = fuzz::model(text);
  auto found = model.find(section);
  if (found != model.end()) {
    found->second.erase(key);
    if (found->second.empty())
      model.erase(found);
  }
  return model;
}

bool same_but_flag(const std::string& a, const std::string& b) {
  return fuzz::same_lines_but(a, b, "vantrel", "unreadmessages");
}

TEST(SameLinesBut, SaysSoForTheFlagsRewritesAndNotForOtherChanges) {
  struct Case {
    const char* before;
    const char* after;
    bool same;
  };
  const Case cases[] = {
      {"[vantrel]\r\nComport=1\r\nUnreadmessages=0\r\n",
       "[vantrel]\r\nComport=1\r\nUnreadmessages=1\r\n", true},
      {"[vantrel]\r\nComport=1\r\n[x]\r\n", "[vantrel]\r\nComport=1\r\nUnreadmessages=0\r\n[x]\r\n",
       true},
      {"[ VANTREL ]\nunreadMESSAGES = 3\n", "[ VANTREL ]\nUnreadmessages=0\n", true},
      {"[vantrel]\r\nA=1\r\nUnreadmessages=2\r\nUnreadmessages=5",
       "[vantrel]\r\nA=1\r\nUnreadmessages=0\r\n", true},
      {"[vantrel]\nA=1\n", "[vantrel]\r\nA=1\r\n", true},  // line ends are no part of the model
      {"[vantrel]\r\nA=1\r\n", "[vantrel]\r\nA=2\r\n", false},
      {"[other]\r\nUnreadmessages=1\r\n", "[other]\r\nUnreadmessages=0\r\n", false},
      {"Unreadmessages=1\r\n[vantrel]\r\n", "Unreadmessages=0\r\n[vantrel]\r\n", false},
      {"[vantrel]\r\n[vantrel]\r\nUnreadmessages=1\r\n",
       "[vantrel]\r\n[vantrel]\r\nUnreadmessages=0\r\n", false},
      {"[vantrel]\r\nUnreadmessages=1\r\n", "[vantrel]\r\nUnreadmessages=1\r\n[vantrel]\r\n",
       false},
      {"[x]\r\nA=1\r\n", "[x]\r\nA=1\r\n[vantrel]\r\nUnreadmessages=0\r\n", true},
      {"[x]\r\nA=1", "[x]\r\nA=1\r\n[Vantrel]\r\nUnreadmessages=0\r\n", true},
      {"", "[vantrel]\r\nUnreadmessages=0\r\n", true},
      {"[x]\r\n", "[x]\r\n[vantrel]\r\nUnreadmessages=0\r\nA=1\r\n", false},
      {"[x]\r\n", "[x]\r\n[vantrel]\r\n[y]\r\n", false},
      {"[vantrel]\r\n", "[vantrel]\r\n[vantrel]\r\nUnreadmessages=0\r\n", false},
      {"[x]\r\n", "[x]\r\n[other]\r\nUnreadmessages=0\r\n", false},
      {"[x]\r\n", "[x]\r\nA=1\r\n", false},
      {"[vantrel]\r\nUnreadmessages=1\r\n", "[vantrel]\r\nUnreadmessages=1\r\n; note\r\n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_but_flag(c.before, c.after), c.same) << c.before << " / " << c.after;
    EXPECT_EQ(same_but_flag(c.after, c.before), c.same) << c.after << " / " << c.before;
    if (c.same) {
      EXPECT_EQ(model_but(c.before, "vantrel", "unreadmessages"),
                model_but(c.after, "vantrel", "unreadmessages"))
          << c.before << " / " << c.after;
    }
  }
}

// Texts of lines that matter to the rule, and the same texts with lines dropped, doubled,
// changed or given other line ends: whenever the shortcut says the models agree but for the
// flag, they do.
TEST(SameLinesBut, OnlyWhenTheModelsAgreeButForTheFlag) {
  const std::vector<std::string> vocabulary = {"[vantrel]",
                                               "[ Vantrel ]",
                                               "[other]",
                                               "[]",
                                               "[vantrel",
                                               "Unreadmessages=0",
                                               "UNREADMESSAGES = 1",
                                               " unreadmessages=7",
                                               "Unreadmessages",
                                               "Comport=1",
                                               "comport=2",
                                               "=",
                                               "x",
                                               "; a comment",
                                               "",
                                               "[vantrel]x=1",
                                               "Unread messages=1"};
  const char* line_ends[] = {"\r\n", "\n", "\r"};
  uint32_t seed = 3;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  auto text_of = [&](const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + line_ends[next() % 3];
    return text;
  };
  int said_same = 0;
  for (int i = 0; i < 20000; ++i) {
    std::vector<std::string> lines;
    for (size_t n = next() % 12; n > 0; --n)
      lines.push_back(vocabulary[next() % vocabulary.size()]);
    std::vector<std::string> changed = lines;
    for (size_t n = next() % 3; n > 0 && !changed.empty(); --n) {
      const size_t at = next() % changed.size();
      switch (next() % 3) {
        case 0:
          changed.erase(changed.begin() + static_cast<long>(at));
          break;
        case 1:
          changed.insert(changed.begin() + static_cast<long>(at),
                         vocabulary[next() % vocabulary.size()]);
          break;
        default:
          changed[at] = vocabulary[next() % vocabulary.size()];
      }
    }
    const std::string a = text_of(lines), b = text_of(changed);
    if (!same_but_flag(a, b))
      continue;
    ++said_same;
    ASSERT_EQ(model_but(a, "vantrel", "unreadmessages"), model_but(b, "vantrel", "unreadmessages"))
        << a << " / " << b;
  }
  EXPECT_GT(said_same, 2000);  // the shortcut is taken often enough for the check to mean much
}

}  // namespace
