// Modal loops on the simulated PC: the message box and dialogs from resources keep the program's
// messages (ticks included) flowing until the user answers.
#include <string>
#include <vector>

#include "platform/resources.h"
#include "tests/support/sim_test_pc.h"

namespace sim_test {
namespace {

// Checks that a message box or a dialog holds up its caller while the program's timer goes on
// ticking. The small resource table below supplies one menu and one dialog, and SetUp builds the
// PC with it. A test opens the box or dialog from a window hook, queues the user's answer for a
// later virtual time, and then compares the result and the tick times. TestDialogProc is a plain
// function and reports through dialog_log, which is valid only between SetUp and TearDown.
constexpr int kTestAbout = 101;  // the command that the user's About sends

const res::DialogControl kControls[] = {
    {res::ControlKind::StaticCentred, -1, "Test V1", 0, false, 10, 10, 80, 10},
    {res::ControlKind::PushButton, IDOK, "OK", 0, false, 40, 40, 24, 14},
};
const res::Dialog kDialogs[] = {{"TESTABOUT", "About Test", 0, 20, 20, 120, 80, kControls, 2}};
const res::MenuItem kHelpItems[] = {{"&About", kTestAbout, nullptr, 0}};
const res::MenuItem kBar[] = {{"&Help", 0, kHelpItems, 1}};
const res::Menu kMenus[] = {{"TESTMENU", kBar, 1}};
// The tables carry no length of their own, so the number after each pointer must be changed
// together with its array.
const res::Table kTable = {kMenus, 1, kDialogs, 1, nullptr, 0};

struct DialogLog {
  std::vector<std::string> seen;
  // A high word is never negative, so -1 means that no OK click has arrived.
  int ok_notification = -1;
};
DialogLog* dialog_log = nullptr;

BOOL TestDialogProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    dialog_log->seen.push_back("init");
    char text[32];
    // Reads the text back from the created button, which shows that the control was made from the
    // template.
    GetWindowText(GetDlgItem(dialog, IDOK), text, sizeof text);
    dialog_log->seen.push_back(std::string("button ") + text);
    return TRUE;
  }
  if (msg == WM_COMMAND && wp == IDOK) {
    // In 16-bit Windows, lp of WM_COMMAND packs the control's handle in the low word and the
    // notification code in the high word.
    dialog_log->ok_notification = HIWORD(static_cast<DWORD>(lp));
    EXPECT_EQ(LOWORD(static_cast<DWORD>(lp)), GetDlgItem(dialog, IDOK));
    // 42 differs from IDOK, so the caller's result can only have come from EndDialog.
    EndDialog(dialog, 42);
    return TRUE;
  }
  return FALSE;
}

class SimModalTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    make_pc(sim::Programs{&TestWinMain, &kTable, nullptr});
    dialog_log = &log_;
  }
  void TearDown() override {
    dialog_log = nullptr;
    SimTest::TearDown();
  }
  std::vector<sim::Millis> ticks() const {
    std::vector<sim::Millis> times;
    for (const Message& m : messages_of(WM_TIMER)) times.push_back(m.time);
    return times;
  }
  DialogLog log_;
};

TEST_F(SimModalTest, MessageBoxDispatchesTicksUntilTheUserAnswers) {
  int answer = 0;
  sim::Millis answered_at = -1;
  script_.start = [&](HWND hwnd) {
    SetTimer(hwnd, 50, 1000, nullptr);
    // Does not return until the answer at 3500, so the ticks at 1000, 2000 and 3000 are dispatched
    // from inside this call.
    answer = MessageBox(0, "Couldn't open COMM port", "Fatal Error", MB_OK | MB_TASKMODAL);
    answered_at = sim::current().now();
  };
  pc_->at(3500, [this] { EXPECT_TRUE(pc_->user_ok()); });
  boot_and_run(5000);
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(answered_at, 3500);
  EXPECT_EQ(ticks(), (std::vector<sim::Millis>{1000, 2000, 3000, 4000, 5000}));
  EXPECT_EQ(texts_with("box "),
            std::vector<std::string>{"box \"Fatal Error\" \"Couldn't open COMM port\""});
}

TEST_F(SimModalTest, OkWithNothingUpIsRefused) {
  bool answered = true;
  pc_->at(100, [&] { answered = pc_->user_ok(); });
  boot_and_run(200);
  EXPECT_FALSE(answered);
}

TEST_F(SimModalTest, DialogRunsFromItsTemplateAndOkSendsTheButtonClick) {
  int result = 0;
  script_.start = [&](HWND hwnd) { SetTimer(hwnd, 50, 1000, nullptr); };
  script_.on_message = [&](HWND hwnd, UINT msg, WPARAM wp, LPARAM, LRESULT*) {
    // The name's case differs from the template's "TESTABOUT" on purpose: resource names are
    // matched without regard to case.
    if (msg == WM_COMMAND && wp == kTestAbout)
      result = DialogBoxParam(0, "testabout", hwnd, TestDialogProc, 0);
    return false;
  };
  pc_->at(1500, [this] { pc_->user_about(); });
  // The dialog is up from 1500 to 4200, so the ticks at 2000, 3000 and 4000 pass through its own
  // loop.
  pc_->at(4200, [this] { EXPECT_TRUE(pc_->user_ok()); });
  boot_and_run(5000);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(log_.seen, (std::vector<std::string>{"init", "button OK"}));
  EXPECT_EQ(log_.ok_notification, 0);
  EXPECT_EQ(ticks(), (std::vector<sim::Millis>{1000, 2000, 3000, 4000, 5000}));
  std::vector<std::string> shown = texts_with("dialog ");
  EXPECT_EQ(shown, std::vector<std::string>{"dialog \"About Test\" \"Test V1\" \"OK\""});
}

TEST_F(SimModalTest, UnknownDialogTemplateFails) {
  int result = 0;
  script_.start = [&](HWND hwnd) { result = DialogBoxParam(0, "NOSUCH", hwnd, TestDialogProc, 0); };
  boot_and_run(10);
  EXPECT_EQ(result, -1);
}

TEST_F(SimModalTest, MenuFromResourcesAnswersItsTexts) {
  script_.start = [](HWND hwnd) {
    HMENU bar = LoadMenu(0, "TestMenu");
    ASSERT_NE(bar, 0);
    EXPECT_NE(SetMenu(hwnd, bar), 0);
    EXPECT_EQ(GetMenu(hwnd), bar);
    char text[32];
    EXPECT_EQ(GetMenuString(bar, 0, text, sizeof text, MF_BYPOSITION), 5);
    EXPECT_STREQ(text, "&Help");
    HMENU help = GetSubMenu(bar, 0);
    // A size of 4 leaves room for three characters and the closing zero; the returned length
    // leaves out the zero.
    EXPECT_EQ(GetMenuString(help, 0, text, 4, MF_BYPOSITION), 3);
    EXPECT_STREQ(text, "&Ab");
    // Without MF_BYPOSITION the number is a command, and the search goes down from the bar into
    // the Help popup.
    EXPECT_EQ(GetMenuString(bar, kTestAbout, text, sizeof text, 0), 6) << "found by command";
    // Position 1 is past the bar's single item, and About is a plain command with no popup; both
    // answer 0.
    EXPECT_EQ(GetSubMenu(bar, 1), 0);
    EXPECT_EQ(GetSubMenu(help, 0), 0);
    EXPECT_EQ(GetMenuString(help, 1, text, sizeof text, MF_BYPOSITION), 0);
    EXPECT_EQ(LoadMenu(0, "NOMENU"), 0);
  };
  boot_and_run(10);
}

}  // namespace
}  // namespace sim_test
