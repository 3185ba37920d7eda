// What the fax window scanner reads from BitFax Pro's windows, shown by the light it leads to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/light_run.h"

namespace {

using light_test::Outcome;

/// The monitor with only the message light on, the desktop of the case, stopped by the user at
/// 29.5 s; the start-up blink is over at 14 s.
Outcome run_desktop(const std::string& desktop, const std::string& unread = "0") {
  return light_test::run(
      "cwd C:\\\n"
      "ini MessageFunction=1\n"
      "ini Unreadmessages=" +
      unread + "\n" + desktop +
      "start\n"
      "at 29500ms user close\n");
}

struct DesktopCase {
  const char* name;
  std::string desktop;       ///< window statements of the scenario
  const char* unread;        ///< Unreadmessages at start
  const char* shown;         ///< the light from 15 s to 29 s
  const char* unread_after;  ///< Unreadmessages written at the stop: waiting messages set it
};

void PrintTo(const DesktopCase& c, std::ostream* os) {
  *os << c.name;
}

/// An armed receive manager whose first child holds nine windows; the eighth carries the
/// status line that counts.
std::string grandchildren(const std::string& seventh, const std::string& eighth) {
  std::string text =
      "window rm \"BitFax Receive Manager\" menu=\"Cancel\"\n"
      "window frame \"\" parent=rm\n";
  for (int i = 1; i <= 9; ++i) {
    std::string label = i == 7 ? seventh : i == 8 ? eighth : std::to_string(i);
    text += "window g" + std::to_string(i) + " \"" + label + "\" parent=frame\n";
  }
  return text;
}

const DesktopCase kDesktops[] = {
    {"NoFaxProgram", "", "0", "red", "0"},
    {"ArmedReceiveManager", "window rm \"BitFax Receive Manager\" menu=\"Cancel\"\n", "0", "green",
     "0"},
    {"IdleByTitle", "window rm \"Receive Manager - Idle\" menu=\"Cancel\"\n", "0", "red", "0"},
    {"IdleByMenuItem", "window rm \"BitFax Receive Manager\" menu=\"Receive\"\n", "0", "red", "0"},
    {"AcceleratorMarkIsNotIdle", "window rm \"BitFax Receive Manager\" menu=\"&Receive\"\n", "0",
     "green", "0"},
    {"MenuItemLongerThanReceive", "window rm \"BitFax Receive Manager\" menu=\"Receive...\"\n", "0",
     "green", "0"},
    {"NoMenuIsArmed", "window rm \"BitFax Receive Manager\"\n", "0", "green", "0"},
    {"AnsweringInTitle", "window rm \"Receive Manager - Answering\"\n", "0", "blink 250", "0"},
    {"DisconnectingInTitle", "window rm \"Receive Manager: Disconnecting\"\n", "0", "blink 250",
     "0"},
    {"EighthGrandchildReceiving", grandchildren("7", "Receiving fax from 123"), "0", "blink 250",
     "0"},
    {"SeventhGrandchildDoesNotCount", grandchildren("Receiving fax from 123", "8"), "0", "green",
     "0"},
    {"AnsweringOutsideReceiveManager", "window a \"Answering machine\"\n", "0", "red", "0"},
    {"ReceiveStatusAlone", "window s \"Receive Status\"\n", "0", "blink 1000", "1"},
    {"UnreadWithArmedReceiveManager", "window rm \"BitFax Receive Manager\" menu=\"Cancel\"\n", "1",
     "blink 1000", "1"},
    {"UnreadWithIdleReceiveManager", "window rm \"Receive Manager - Idle\"\n", "1", "red", "1"},
    {"ViewerClearsUnread",
     "window v \"View Fax\"\nwindow rm \"BitFax Receive Manager\" menu=\"Cancel\"\n", "1", "green",
     "0"},
    // With two receive managers the flags stand as the windows come: the idle one listed first
    // has marked the receive manager idle before the armed one is looked at.
    {"UnreadArmedBeforeIdle",
     "window a \"BitFax Receive Manager\"\nwindow i \"Receive Manager - Idle\"\n", "1",
     "blink 1000", "1"},
    {"UnreadIdleBeforeArmed",
     "window i \"Receive Manager - Idle\"\nwindow a \"BitFax Receive Manager\"\n", "1", "red", "1"},
    {"VoiceManagerClearsUnread", "window v \"Voice Manager\"\n", "1", "red", "0"},
    {"ReceiveLogClearsUnread", "window v \"Receive Log\"\n", "1", "red", "0"},
    {"FaxManagerClearsUnread", "window v \"BitFax Fax Manager\"\n", "1", "red", "0"},
    {"OwnerTitledNortonDesktopIsSkipped",
     "window nd \"Norton Desktop\"\nwindow s \"Receive Status\" owner=nd\n", "0", "red", "0"},
    {"OwnerTitledDesktopIsSkipped",
     "window nd \"My Desktop\"\nwindow s \"Receive Status\" owner=nd\n", "0", "red", "0"},
    {"OtherOwnerIsNotSkipped", "window o \"Write\"\nwindow s \"Receive Status\" owner=o\n", "0",
     "blink 1000", "1"},
    {"ShellWordsInTitleAreSkipped",
     "window a \"SENDWAVE Receive Status\"\nwindow b \"Progman Receive Status\"\n"
     "window c \"QuickAccess Receive Status\"\n",
     "0", "red", "0"},
    {"ProgramManagerTitleIsNotSkipped", "window pm \"Program Manager - Receive Status\"\n", "0",
     "blink 1000", "1"},
    {"LowerCaseDoesNotMatch", "window rm \"bitfax receive manager\"\nwindow s \"receive status\"\n",
     "0", "red", "0"},
};

class DesktopTest : public ::testing::TestWithParam<DesktopCase> {};

TEST_P(DesktopTest, LightAndUnreadFlag) {
  const DesktopCase& c = GetParam();
  Outcome o = run_desktop(c.desktop, c.unread);
  EXPECT_EQ(o.light_shown(15000, 29000), c.shown) << o.trace_text();
  EXPECT_NE(o.ini.find(std::string("Unreadmessages=") + c.unread_after), std::string::npos)
      << o.ini;
}

INSTANTIATE_TEST_SUITE_P(Scanner, DesktopTest, ::testing::ValuesIn(kDesktops),
                         [](const auto& info) { return std::string(info.param.name); });

// The window text is read with a limit of 255: 254 characters reach the tests, the rest is cut.
TEST(Scanner, TitleIsCutAt254Characters) {
  std::string fits = std::string(240, 'x') + "Receive Status";  // 254 characters
  std::string cut = std::string(241, 'x') + "Receive Status";   // 255: "Receive Statu" is left
  Outcome shown = run_desktop("window s \"" + fits + "\"\n");
  Outcome hidden = run_desktop("window s \"" + cut + "\"\n");
  EXPECT_EQ(shown.light_shown(15000, 29000), "blink 1000");
  EXPECT_EQ(hidden.light_shown(15000, 29000), "red");
}

/// Unread messages, and at 20 s a viewer and an armed receive manager come up in the order
/// given, just before the tick whose scan sees them in that order.
Outcome run_viewer_order(const std::string& first, const std::string& second) {
  return light_test::run(
      "cwd C:\\\n"
      "ini MessageFunction=1\n"
      "ini Unreadmessages=1\n"
      "start\n"
      "at 20s window " +
      first +
      "\n"
      "at 20s window " +
      second +
      "\n"
      "at 35500ms user close\n");
}

const char kViewer[] = "v \"View Fax\"";
const char kArmed[] = "rm \"BitFax Receive Manager\" menu=\"Cancel\"";

TEST(Scanner, ViewerBeforeTheReceiveManagerKeepsMessagesFromWaiting) {
  Outcome o = run_viewer_order(kViewer, kArmed);
  EXPECT_EQ(o.light_shown(23000, 35000), "green") << o.trace_text();
  EXPECT_TRUE(o.events_of("rts 1", 20000, 35000).empty());
  EXPECT_NE(o.ini.find("Unreadmessages=0"), std::string::npos) << o.ini;
}

TEST(Scanner, ViewerAfterTheReceiveManagerClearsFromTheNextScan) {
  Outcome o = run_viewer_order(kArmed, kViewer);
  // The scan at 20 s finds messages waiting: blink phases of 1000 ms until the scan at 23 s
  // sees the flag cleared and the light settles on green.
  std::vector<int64_t> red;
  for (const light_test::Event& e : o.events_of("rts 1", 20000, 35000)) red.push_back(e.time);
  EXPECT_EQ(red, std::vector<int64_t>{21000}) << o.trace_text();
  EXPECT_EQ(o.light_shown(23000, 35000), "green");
  EXPECT_NE(o.ini.find("Unreadmessages=0"), std::string::npos) << o.ini;
}

}  // namespace
