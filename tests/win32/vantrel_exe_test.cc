// The monitor as a Windows program under Windows (Wine in the tests): its main window, menu and
// log on a fake port, its close, and vantrel.exe itself on a PC without the port it is told
// to use. Every program started here is ended by its handle at the end of its test.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/win32/win32_system.h"
#include "tests/win32/process_run.h"
#include "tests/win32/test_machine.h"

namespace {

using win32_test::program;
using win32_test::read_text;
using win32_test::Started;
using win32_test::TestMachine;
using win32_test::wait_for_window;

TEST(VantrelExe, OnAFakePortItShowsItsWindowLogsItsStartAndEndsWhenClosed) {
  TestMachine machine("Comport=2\r\nWindowsIO=1\r\nUPSFunction=1\r\n");
  Started monitor(program("monitor_on_fake_port.exe"));
  ASSERT_TRUE(monitor.running());
  HWND main = static_cast<HWND>(wait_for_window(monitor.id(), "MainWindow", "Vantrel", 30));
  ASSERT_NE(main, nullptr) << "no main window";
  for (int i = 0; i < 100 && !IsWindowVisible(main); ++i) Sleep(100);
  EXPECT_TRUE(IsWindowVisible(main)) << "shown once set up";
  // The menu of another process: Wine gives its handle, and its items only within the process
  // that made it, so the items are read here only when they can be.
  if (HMENU bar = GetMenu(main)) {
    char text[32] = "";
    if (GetMenuStringA(bar, 0, text, sizeof text, MF_BYPOSITION) > 0) {
      EXPECT_STREQ(text, "&Help");
    }
  }
  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(monitor.wait(30), 0) << "the monitor ends with status 0 when its window closes";
  std::string log = read_text(machine.work() / "VANTREL.LOG");
  EXPECT_NE(log.find("*** System booted or Vantrel.exe restarted at "), std::string::npos) << log;
  EXPECT_NE(log.find("\r\n"), std::string::npos) << "the log's lines end in CR LF";
  std::string ini = read_text(machine.ini());
  EXPECT_NE(ini.find("Unreadmessages=0"), std::string::npos) << ini;
}

TEST(VantrelExe, APortThatIsNotThereGivesTheFatalErrorBoxAndStatusZero) {
  TestMachine machine("Comport=2\r\nWindowsIO=1\r\n");
  Started monitor(program("vantrel.exe"));
  ASSERT_TRUE(monitor.running());
  HWND box = static_cast<HWND>(wait_for_window(monitor.id(), "#32770", "Fatal Error", 30));
  ASSERT_NE(box, nullptr) << "no Fatal Error box";
  // The box is made before its text is put in: look until the text is there.
  std::string texts;
  for (int i = 0; i < 100 && texts.find("|Couldn't open COMM port|") == std::string::npos; ++i) {
    if (i > 0)
      Sleep(100);
    texts = "|";
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      char text[128] = "";
      GetWindowTextA(child, text, sizeof text);
      texts += std::string(text) + "|";
    }
  }
  EXPECT_NE(texts.find("|Couldn't open COMM port|"), std::string::npos) << texts;
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(monitor.wait(30), 0);
}

// The event viewer shows an event of the source "Vantrel" through the message file that the
// installer registers, vantrel.exe: each kind's message must be the event's string itself.
TEST(VantrelExe, ItsMessageTableGivesEachEventItsOwnTextAndNothingMore) {
  // A copy of its own: a program file loaded as data is held open, and the other tests start
  // vantrel.exe at the same time.
  TestMachine machine("");
  const std::filesystem::path copy = machine.work() / "vantrel.exe";
  std::filesystem::copy_file(win32_test::program_folder() + "vantrel.exe", copy);
  HMODULE exe = LoadLibraryExA(copy.string().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(exe, nullptr) << "vantrel.exe cannot be loaded as a message file";
  const std::string text = "The UPS is on battery: 100% of 5 minutes %2 left\r\nsecond line";
  for (win32::EventKind kind :
       {win32::EventKind::Error, win32::EventKind::Warning, win32::EventKind::Information}) {
    DWORD_PTR strings[] = {reinterpret_cast<DWORD_PTR>(text.c_str())};
    char shown[512] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                  exe, win32::event_id(kind), 0, shown, sizeof shown,
                                  reinterpret_cast<va_list*>(strings));
    EXPECT_EQ(std::string(shown, length), text) << "event " << win32::event_id(kind);
  }
  FreeLibrary(exe);
}

}  // namespace
