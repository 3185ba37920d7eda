// What the program sees of Windows' desktop: only other applications' top-level windows that
// the task switcher shows are listed, found and ended, never hidden, tool or cloaked ones, the
// shell's or the program's own, and owned windows keep their owners; and a program that
// ShellExecute started is a live number while its process runs.
#include "platform/win32/win32_desktop.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "platform/win.h"
#include "platform/win32/win32_native.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_user.h"
#include "tests/win32/process_run.h"

namespace {

using win32::ProcessFacts;
using win32::WindowFacts;
using win32_test::Started;

std::string program_path(const std::string& name) {
  return win32_test::program_folder() + name;
}
std::string program(const std::string& name) {
  return "\"" + program_path(name) + "\"";
}

TEST(Win32Desktop, OnlyOtherApplicationsOfTheSessionAndUserMayBeSeenAndEnded) {
  struct Case {
    ProcessFacts process;
    bool visible;
    bool seen;
    bool ended;
  };
  const Case cases[] = {
      {{42, false, false, true}, true, true, true},     // an application
      {{42, false, false, true}, false, false, true},   // its hidden window (IME, messages)
      {{42, true, false, true}, true, false, false},    // this program
      {{42, false, true, true}, true, false, false},    // the shell (Explorer)
      {{42, false, false, false}, true, false, false},  // a service or another session's
      {{0, false, false, true}, true, false, false},    // a window without a process
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "own " << c.process.own << " shell " << c.process.shell
                                    << " same " << c.process.same_session_and_user << " id "
                                    << c.process.id << " visible " << c.visible);
    EXPECT_EQ(win32::is_application_window(WindowFacts{c.visible, 0, false}, c.process), c.seen);
    EXPECT_EQ(win32::may_end(c.process), c.ended);
  }
}

// An application's process may also have windows that the task switcher leaves out: those are
// not its windows, for the monitor as for the user.
TEST(Win32Desktop, ToolAndCloakedWindowsAreNoApplicationsWindows) {
  using win32::kWsExAppWindow;
  using win32::kWsExToolWindow;
  constexpr unsigned long kTopmost = 0x8, kClientEdge = 0x200;
  struct Case {
    WindowFacts window;
    bool seen;
    const char* what;
  };
  const Case cases[] = {
      {{true, 0, false}, true, "a plain window"},
      {{true, kTopmost | kClientEdge, false}, true, "other extended styles"},
      {{true, kWsExToolWindow, false}, false, "a tool window (a palette, an input host's)"},
      {{true, kWsExToolWindow | kTopmost, false}, false, "a topmost tool window"},
      {{true, kWsExToolWindow | kWsExAppWindow, false}, true, "a tool window shown all the same"},
      {{true, kWsExAppWindow, false}, true, "a window asked to be shown"},
      {{true, 0, true}, false, "cloaked (a suspended store app's frame)"},
      {{true, kWsExAppWindow, true}, false, "cloaked though asked to be shown"},
      {{false, kWsExAppWindow, false}, false, "hidden though asked to be shown"},
  };
  const ProcessFacts application{42, false, false, true};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(win32::is_shown_window(c.window), c.seen);
    EXPECT_EQ(win32::is_application_window(c.window, application), c.seen);
  }
}

LRESULT plain(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProc(hwnd, msg, wp, lp);
}

// An LPARAM is 32 bits wide, as in Windows 3.1: too narrow for a pointer here.
std::set<std::string> listed;

BOOL collect(HWND hwnd, LPARAM) {
  char title[128] = "";
  GetWindowText(hwnd, title, sizeof title);
  listed.insert(title);
  return TRUE;
}

// The processes this test started: the other tests' programs run beside it and are left alone.
std::set<unsigned long> ours;

BOOL end_ours(HWND hwnd, LPARAM) {
  if (ours.count(win32::native::window_process(win32::native_window(hwnd))) != 0)
    TerminateApp(GetWindowTask(hwnd), NO_UAE_BOX);
  return TRUE;
}

std::string title_of(void* native) {
  char title[128] = "";
  win32::native::get_text(native, title, sizeof title);
  return title;
}

/// Whether the test program's window `title` is there and shown: a window is found as soon as
/// it is made, and listed only once its program has shown it.
bool shown_by(Started& program, const char* title) {
  void* made = win32_test::wait_for_window(program.id(), "FaxTestWindow", title, 30);
  for (int i = 0; made && i < 100 && !win32::native::is_visible(made); ++i)
    win32::real_system().sleep_ms(100);
  return made && win32::native::is_visible(made);
}

TEST(Win32Desktop, HiddenWindowsTheShellAndOurOwnAreNeitherListedNorEnded) {
  Started visible(program("fax_program.exe") + " \"Visible Fax\"");
  Started hidden(program("fax_program.exe") + " \"Hidden Fax\" --hidden");
  ASSERT_TRUE(shown_by(visible, "Visible Fax"));
  ASSERT_NE(win32_test::wait_for_window(hidden.id(), "FaxTestWindow", "Hidden Fax", 30), nullptr);
  WNDCLASS wc;
  wc.lpfnWndProc = plain;
  wc.lpszClassName = "DesktopTestWindow";
  RegisterClass(&wc);
  HWND own = CreateWindow("DesktopTestWindow", "Our Own Window", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                          100, 0, 0, 0, nullptr);
  ShowWindow(own, SW_SHOWNORMAL);
  // The session's shell; under Wine there is none, and a stand-in of ours takes its place, a
  // visible window titled as Explorer's desktop is.
  std::unique_ptr<Started> stand_in;
  if (!win32::native::shell_window()) {
    stand_in =
        std::make_unique<Started>(program("fax_program.exe") + " \"Program Manager\" --shell");
    for (int i = 0; i < 300 && !win32::native::shell_window(); ++i)
      win32::real_system().sleep_ms(100);
  }
  void* shell = win32::native::shell_window();
  ASSERT_NE(shell, nullptr);
  std::string shell_title = title_of(shell);
  EXPECT_TRUE(win32::native::is_visible(shell));

  listed.clear();
  EnumWindows(collect, 0);
  EXPECT_EQ(listed.count("Visible Fax"), 1u);
  EXPECT_EQ(listed.count("Hidden Fax"), 0u);
  EXPECT_EQ(listed.count("Our Own Window"), 0u);
  EXPECT_EQ(listed.count(shell_title), 0u) << "the shell's desktop window";
  EXPECT_NE(FindWindow(nullptr, "Visible Fax"), 0);
  EXPECT_EQ(FindWindow(nullptr, "Hidden Fax"), 0);
  EXPECT_EQ(FindWindow(nullptr, "Our Own Window"), own) << "the program finds its own";

  // What the last shutdown stage does: every listed window's task is ended (here only those of
  // this test's programs).
  ours = {visible.id(), hidden.id(), win32::native::window_process(shell)};
  EnumWindows(end_ours, 0);
  TerminateApp(GetWindowTask(win32::number_of(shell)), NO_UAE_BOX);
  EXPECT_EQ(visible.wait(10), 1) << "ended";
  EXPECT_TRUE(hidden.running());
  EXPECT_TRUE(IsWindow(own));
  EXPECT_TRUE(win32::native::is_window(shell)) << "the shell runs on";
  if (stand_in) {
    EXPECT_TRUE(stand_in->running());
  }
  DestroyWindow(own);
}

TEST(Win32Desktop, ToolWindowsAreNeitherListedNorEndedAndOwnedWindowsKeepTheirOwners) {
  Started tool(program("fax_program.exe") + " \"Tool Palette\" --tool");
  Started shown(program("fax_program.exe") + " \"Shown Palette\" --tool --app-window");
  Started owned(program("fax_program.exe") + " \"Receive Status\" --owner \"Norton Desktop\"");
  ASSERT_NE(win32_test::wait_for_window(tool.id(), "FaxTestWindow", "Tool Palette", 30), nullptr);
  ASSERT_TRUE(shown_by(shown, "Shown Palette"));
  ASSERT_TRUE(shown_by(owned, "Receive Status"));

  listed.clear();
  EnumWindows(collect, 0);
  EXPECT_EQ(listed.count("Tool Palette"), 0u);
  EXPECT_EQ(listed.count("Shown Palette"), 1u) << "WS_EX_APPWINDOW";
  EXPECT_EQ(listed.count("Receive Status"), 1u) << "an owned window is listed";
  EXPECT_EQ(listed.count("Norton Desktop"), 0u) << "its owner is hidden";
  EXPECT_EQ(FindWindow(nullptr, "Tool Palette"), 0);
  // The monitor skips a window owned by a desktop shell's window: it reads the owner's title.
  HWND status = FindWindow(nullptr, "Receive Status");
  ASSERT_NE(status, 0);
  HWND owner = GetWindow(status, GW_OWNER);
  ASSERT_NE(owner, 0) << "the owner of an owned window, though not listed";
  char title[64] = "";
  GetWindowText(owner, title, sizeof title);
  EXPECT_STREQ(title, "Norton Desktop");

  // The last shutdown stage ends the task of every listed window (here only this test's).
  ours = {tool.id(), shown.id(), owned.id()};
  EnumWindows(end_ours, 0);
  EXPECT_EQ(shown.wait(10), 1) << "ended";
  EXPECT_EQ(owned.wait(10), 1) << "ended";
  EXPECT_TRUE(tool.running()) << "the tool window's process runs on";
}

TEST(Win32Shell, AStartedProgramIsALiveNumberWhileItRuns) {
  HINSTANCE instance = ShellExecute(0, "open", program_path("fax_program.exe").c_str(),
                                    "\"Shutdown Program\"", nullptr, SW_SHOWNORMAL);
  ASSERT_GT(instance, 32);
  void* process = win32::instance_table().native(instance);
  ASSERT_NE(process, nullptr);
  // Ended by its id at the end, whatever happens here.
  Started started_process(win32::native::process_id(process));
  EXPECT_TRUE(IsWindow(instance)) << "while it runs";
  void* window =
      win32_test::wait_for_window(started_process.id(), "FaxTestWindow", "Shutdown Program", 30);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindow(instance));
  PostMessage(win32::number_of(window), WM_CLOSE, 0, 0);
  EXPECT_EQ(started_process.wait(10), 0);
  EXPECT_FALSE(IsWindow(instance)) << "once it has ended";
  EXPECT_EQ(win32::instance_table().native(instance), nullptr) << "its number is let go";
}

}  // namespace
