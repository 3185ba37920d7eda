// The monitor with our own small fax program under Windows (Wine in the tests): the scanner
// reads its windows from another process, the light follows its state, and a whole shutdown
// closes what closes and ends what does not. The monitor runs on a fake port whose line
// requests it writes to a file (helpers/monitor_on_fake_port.cc).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "tests/win32/process_run.h"
#include "tests/win32/test_machine.h"

namespace {

using win32_test::program;
using win32_test::read_text;
using win32_test::Started;
using win32_test::TestMachine;
using win32_test::wait_for_window;

// What Wine gives of another process's windows: titles and child texts always, the menu bar's
// handle; the items of another process's menu only where Windows itself would give them.
// The monitor reads the items through the same calls inside one process in the contract.
TEST(FaxProgram, ItsWindowsReadFromAnotherProcess) {
  Started fax(program("fax_program.exe") +
              " \"BitFax Receive Manager\" --menu Receive --child \"Answering call\"");
  HWND window =
      static_cast<HWND>(wait_for_window(fax.id(), "FaxTestWindow", "BitFax Receive Manager", 30));
  ASSERT_NE(window, nullptr);
  HWND child = GetWindow(window, GW_CHILD);
  ASSERT_NE(child, nullptr);
  char text[64] = "";
  EXPECT_EQ(GetWindowTextA(child, text, sizeof text), 14);
  EXPECT_STREQ(text, "Answering call");
  HMENU bar = GetMenu(window);
  EXPECT_NE(bar, nullptr) << "the menu bar's handle crosses processes";
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(fax.wait(30), 0);
}

// About 30 seconds: the start-up blink, then the steady light of an armed receive manager,
// red once it is idle, and the blink of a call.
TEST(FaxProgram, TheLightFollowsTheReceiveManager) {
  TestMachine machine(
      "Comport=2\r\nWindowsIO=1\r\nVerbose=1\r\nMessageFunction=1\r\nUPSFunction=0\r\n");
  Started fax(program("fax_program.exe") + " \"BitFax Receive Manager\"");
  HWND window =
      static_cast<HWND>(wait_for_window(fax.id(), "FaxTestWindow", "BitFax Receive Manager", 30));
  ASSERT_NE(window, nullptr);
  Started monitor(program("monitor_on_fake_port.exe"));
  ASSERT_NE(wait_for_window(monitor.id(), "MainWindow", "Vantrel", 30), nullptr);
  const std::string green_twice = "LED is now GREEN\r\nLED is now GREEN\r\n";
  const std::string red_twice = "LED is now RED\r\nLED is now RED\r\n";
  const std::string blink = "LED is now RED\r\nLED is now GREEN\r\nLED is now RED\r\n";
  // Armed, nothing waiting: after the start-up blink the light stays green.
  EXPECT_TRUE(machine.log_after(0, green_twice, 40)) << read_text(machine.log());
  size_t mark = read_text(machine.log()).size();
  SetWindowTextA(window, "BitFax Receive Manager - Idle");
  EXPECT_TRUE(machine.log_after(mark, red_twice, 20)) << "not armed: red";
  mark = read_text(machine.log()).size();
  SetWindowTextA(window, "BitFax Receive Manager - Answering");
  EXPECT_TRUE(machine.log_after(mark, blink, 20)) << "a call: the light blinks";
  std::string lines = read_text(machine.record());
  EXPECT_NE(lines.find("RTS 0\nRTS 1\nRTS 0\n"), std::string::npos) << "RTS drives the light";
  HWND main = static_cast<HWND>(wait_for_window(monitor.id(), "MainWindow", "Vantrel", 5));
  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(monitor.wait(30), 0);
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(fax.wait(30), 0);
}

// Two minutes, and it asks every window of the Windows session to close: run alone, by
// VANTREL_WIN32_SLOW=1 (scripts/win32-test.sh then runs it after the others).
TEST(FaxProgramSlow, AWholeShutdownClosesOneWindowAndEndsTheStubbornOne) {
  const char* wanted = std::getenv("VANTREL_WIN32_SLOW");
  if (!wanted || std::string(wanted) != "1")
    GTEST_SKIP() << "set VANTREL_WIN32_SLOW=1 to run it";
  TestMachine machine(
      "Comport=2\r\nWindowsIO=1\r\nMessageFunction=0\r\nUPSFunction=1\r\n"
      "UPSShutdowntime=0\r\nUPSProgram=no-such-program.exe\r\n");
  SetEnvironmentVariableA("VANTREL_FAKE_CTS", "1");
  Started viewer(program("fax_program.exe") + " \"View Fax\"");
  Started stubborn(program("fax_program.exe") + " \"BitFax Receive Manager\" --stubborn");
  ASSERT_NE(wait_for_window(viewer.id(), "FaxTestWindow", "View Fax", 30), nullptr);
  ASSERT_NE(wait_for_window(stubborn.id(), "FaxTestWindow", "BitFax Receive Manager", 30), nullptr);
  Started monitor(program("monitor_on_fake_port.exe"));
  ASSERT_TRUE(machine.log_after(0, "Killing Windows & Power to UPS in 15 seconds", 150))
      << read_text(machine.log());
  std::string log = read_text(machine.log());
  EXPECT_NE(log.find("Failed to execute no-such-program.exe"), std::string::npos) << log;
  EXPECT_NE(log.find("Closing Window: View Fax"), std::string::npos) << log;
  EXPECT_NE(log.find("Terminating Application: BitFax Receive Manager"), std::string::npos) << log;
  EXPECT_EQ(viewer.wait(10), 0) << "closed by its WM_CLOSE";
  EXPECT_NE(stubborn.wait(10), -1) << "ended by the monitor";
  // The fake refuses the end of the session: the monitor raises DTR itself.
  for (int i = 0; i < 300 && read_text(machine.record()).find("DTR 1") == std::string::npos; ++i)
    Sleep(100);
  EXPECT_NE(read_text(machine.record()).find("DTR 1"), std::string::npos);
}

}  // namespace
