// The monitor among other programs' X11 windows: the real monitor and host backend with COM1
// on a fake tty, on an X server of the test's own. The light follows a window titled like an
// armed receive manager; a whole shutdown asks every window to close and ends what is left,
// and leaves the monitor's own window and process alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/host_desktop.h"
#include "tests/host/hook_client.h"
#include "tests/host/host_test_util.h"
#include "tests/host/x_server.h"

namespace {

using host_test::eventually;
using host_test::Process;
using host_test::read_file;
using host_test::XServer;

/// The monitor's timers ten times faster: its 3-second scans and 15-second samples come ten
/// times as often.
const std::vector<std::string> kFastTimers = {"VANTREL_FAKE_SPEED=10"};

std::vector<std::string> lines_with(const std::string& text, const std::string& word) {
  std::vector<std::string> found;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.find(word) != std::string::npos)
      found.push_back(line);
  }
  return found;
}

/// A machine of its own on its own X server: VANTREL.INI, the working directory with the log,
/// the hook folder.
class MonitorAmongWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server.ok())
      GTEST_SKIP() << "no Xvfb or openbox";
    std::filesystem::create_directories(windows);
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(hook_folder);
  }
  void TearDown() override {
    clients.clear();
    monitor.reset();
  }

  void settings(const std::string& extra) {
    host_test::write_file(windows + "/VANTREL.INI",
                          "[vantrel]\r\nComport=1\r\nWindowsIO=1\r\nDirectory=" + work +
                              "\r\nMessageFunction=1\r\n" + extra);
  }
  void start_monitor(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), MONITOR_ON_FAKE_PORT);
    // What the monitor starts (torvi at the last stage) finds no port to open.
    for (const auto& e : host_test::missing_ports()) env.push_back(e);
    env.push_back("VANTREL_WINDIR=" + windows);
    env.push_back("VANTREL_HOST_HOOK=" + hook_folder);
    monitor = std::make_unique<Process>(args, server.env(env), work);
    ASSERT_NE(hook.wait_for("Vantrel"), "") << monitor->err();
  }
  Process& client(const std::vector<std::string>& argv) {
    clients.push_back(std::make_unique<Process>(argv, server.env(), ""));
    return *clients.back();
  }
  /// True once a window with each of the titles is on the server.
  bool all_up(const std::vector<std::string>& titles) {
    auto desktop = host::make_x11_desktop(server.display().c_str(), {});
    return desktop && eventually([&] {
             std::vector<std::string> there;
             for (HWND h : desktop->top_windows()) there.push_back(desktop->text(h));
             for (const auto& t : titles)
               if (std::find(there.begin(), there.end(), t) == there.end())
                 return false;
             return true;
           });
  }
  std::string log() const { return read_file(work + "/VANTREL.LOG"); }
  /// The last `n` light changes logged are all `colour`.
  bool light_settled(const std::string& colour, size_t n = 3) {
    std::vector<std::string> leds = lines_with(log(), "LED is now ");
    if (leds.size() < n)
      return false;
    for (size_t i = leds.size() - n; i < leds.size(); ++i)
      if (leds[i] != "LED is now " + colour)
        return false;
    return true;
  }

  XServer server{true};
  host_test::TempDir root;
  std::string windows = root / "windows";
  std::string work = root / "work";
  std::string hook_folder = root / "hook";
  host_test::HookClient hook{hook_folder};
  std::unique_ptr<Process> monitor;
  std::vector<std::unique_ptr<Process>> clients;
};

TEST_F(MonitorAmongWindows, TheLightIsGreenWhileAnArmedReceiveManagerIsUpAndRedWhenItGoes) {
  settings("Verbose=1\r\nUPSFunction=0\r\n");
  Process& fax = client({X_TEST_CLIENT, "BitFax Pro - Receive Manager"});
  start_monitor({}, kFastTimers);
  // Steady once the blinking of the first scans is over.
  EXPECT_TRUE(eventually([&] { return light_settled("GREEN"); }, 45)) << log();
  fax.end();
  EXPECT_TRUE(eventually([&] { return light_settled("RED", 2); }, 10)) << log();

  // An idle one, by its title, keeps the light red.
  client({X_TEST_CLIENT, "BitFax Pro - Receive Manager - Idle"});
  // A scan at least: every 0.3 seconds on the fast timers.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_TRUE(light_settled("RED", 2)) << log();
}

TEST_F(MonitorAmongWindows, AHeadlessMonitorSeesNoOtherWindows) {
  settings("Verbose=1\r\nUPSFunction=0\r\n");
  client({X_TEST_CLIENT, "BitFax Pro - Receive Manager"});
  ASSERT_TRUE(all_up({"BitFax Pro - Receive Manager"}));
  start_monitor({"--headless"}, kFastTimers);
  EXPECT_TRUE(eventually([&] { return light_settled("RED"); }, 45)) << log();
}

TEST_F(MonitorAmongWindows, AShutdownClosesThePoliteWindowsAndEndsTheStubbornOne) {
  for (const char* program : {"/usr/bin/xmessage", "/usr/bin/xclock", "/usr/bin/xterm"})
    if (!host_test::installed(program))
      GTEST_SKIP() << program << " is not installed";
  settings("Verbose=0\r\nUPSFunction=1\r\nUPSShutdowntime=0\r\nUPSProgram=true\r\n");
  Process& viewer = client({"/usr/bin/xmessage", "-title", "Fax Manager", "viewer"});
  Process& clock = client({"/usr/bin/xclock", "-title", "Receive Manager - Idle"});
  Process& stubborn = client({X_TEST_CLIENT, "--ignore-close", "Receive Status"});
  Process& prompt = client({"/usr/bin/xterm", "-title", "MS-DOS Prompt", "-e", "sleep", "60"});
  ASSERT_TRUE(all_up({"Fax Manager", "Receive Manager - Idle", "Receive Status", "MS-DOS Prompt"}));
  // At ten times the speed, the four 15-second samples and three stages take seconds.
  // The UPS is on battery from the start.
  host_test::write_file(work + "/on-battery", "");
  start_monitor({}, {"VANTREL_FAKE_SPEED=10", "VANTREL_FAKE_CTS=" + work + "/on-battery"});

  // Stage 2 has asked every other window to close: ours is still there, with its warning.
  ASSERT_TRUE(eventually([&] { return log().find("Closing Window: ") != std::string::npos; }, 30))
      << log() << monitor->err();
  std::string dump = hook.ask("dump");
  EXPECT_NE(dump.find("Vantrel - SHUTTING SYSTEM DOWN - CLOSE WINDOW TO ABORT"), std::string::npos)
      << dump;

  const std::string last = "Killing Windows & Power to UPS in 15 seconds";
  ASSERT_TRUE(eventually([&] { return log().find(last) != std::string::npos; }, 10)) << log();
  EXPECT_FALSE(monitor->ended(0)) << "our own process was ended";
  std::string text = log();
  std::vector<std::string> closing = lines_with(text, "Closing Window: ");
  std::vector<std::string> ending = lines_with(text, "Terminating Application: ");
  EXPECT_EQ(closing.size(), 3u) << text;
  for (const char* title : {"Fax Manager", "Receive Manager - Idle", "Receive Status"})
    EXPECT_NE(text.find(std::string("Closing Window: ") + title), std::string::npos) << text;
  EXPECT_EQ(ending, std::vector<std::string>{"Terminating Application: Receive Status"});
  // The prompt is ended before the others are asked, and so never asked.
  EXPECT_EQ(lines_with(text, "Closing MS-DOS Prompt"),
            std::vector<std::string>{"Closing MS-DOS Prompt"});
  EXPECT_TRUE(prompt.ended(5));
  EXPECT_EQ(text.find("Window: Vantrel"), std::string::npos) << text;
  EXPECT_TRUE(viewer.ended(0) && clock.ended(0)) << "a polite client is still running";
  EXPECT_TRUE(stubborn.ended(5));
  monitor->end();  // before it leaves for the power-off program
}

}  // namespace
