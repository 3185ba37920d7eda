// The enumeration's reading of window texts and its substring tests: the same answer as a
// plain search of the text, also where the bytes noted at the reading answer without one.
#include <cstring>
#include <string>
#include <vector>

#include "core/top_windows.h"
#include "tests/support/sim_test_pc.h"

namespace sim_test {
namespace {

class TopWindowsTest : public SimTest {
 protected:
  void add(const std::string& id, const std::string& text) {
    sim::WindowSpec spec;
    spec.id = id;
    spec.text = text;
    std::string error;
    ASSERT_TRUE(pc_->add_window(spec, &error)) << error;
  }
};

/// Every test of `words`, and of every piece of the text, in `text` as the plain search says.
void expect_as_searched(const WindowText& text, const std::vector<std::string>& words) {
  std::vector<std::string> all = words;
  const std::string read = text.text;
  for (size_t at = 0; at < read.size(); ++at)
    for (size_t length = 1; at + length <= read.size() && length <= 4; ++length)
      all.push_back(read.substr(at, length));
  for (const std::string& word : all) {
    const char* const list[] = {word.c_str(), nullptr};
    const bool found = std::strstr(text.text, word.c_str()) != nullptr;
    EXPECT_EQ(text_contains(text, word.c_str()), found) << "\"" << word << "\" in \"" << read;
    EXPECT_EQ(text_contains_any(text, list), found) << "\"" << word << "\" in \"" << read;
  }
}

TEST_F(TopWindowsTest, SubstringTestsAnswerAsAPlainSearchOfEachTextReadIntoOneBuffer) {
  // Read one after the other into the same buffer, longer and shorter: what an earlier text
  // held must not stand for the next one. Bytes 64 apart ('A' and 0x81, '!' and 'a') share
  // their note, and the last text is none (an empty title).
  const std::vector<std::string> titles = {"Idle",
                                           "BitFax Receive Manager - Idle",
                                           "Fax",
                                           "Receive Status",
                                           "Norton Desktop Program Manager",
                                           "\x81\x80 caf\xe9 !",
                                           "QuickAccess",
                                           ""};
  for (size_t i = 0; i < titles.size(); ++i) add("w" + std::to_string(i), titles[i]);
  const std::vector<std::string> words = {
      "",          "Desktop",        "NDW",         "Progman",        "QuickAccess",
      "Norton Desktop", "Voice Manager", "Receive Log", "View Fax",   "Fax Manager",
      "Receive Manager", "Receive Status", "Idle",   "Answering",      "Receiving fax",
      "Disconnecting", "A",             "a",           "AQ",             "\xc1",
      "Receive Managers", "Idle "};
  static const std::vector<std::string>* tested = nullptr;
  static int read = 0;
  tested = &words;
  read = 0;
  script_.start = [](HWND) {
    static WindowText text;
    WNDENUMPROC proc = MakeProcInstance(
        [](HWND window, LPARAM) -> BOOL {
          read_window_text(window, text);
          expect_as_searched(text, *tested);
          ++read;
          return TRUE;
        },
        0);
    EnumWindows(proc, 0);
    FreeProcInstance(proc);
  };
  boot_and_run(1000);
  EXPECT_GE(read, static_cast<int>(titles.size()));
}

}  // namespace
}  // namespace sim_test
