// vantrel as a whole on Linux: headless with a port that cannot be opened, and under X11 its
// window, menu, About box, log view and the "Fatal Error" box, read back from the running
// program. No test opens a real serial device: every COMn names a missing path or a fake.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/host/host_running.h"
#include "tests/host/hook_client.h"
#include "tests/host/host_test_util.h"
#include "tests/host/planted_listener.h"

namespace {

using host_test::HookClient;
using host_test::Process;
using host_test::read_file;
using host_test::TempDir;

constexpr const char* kBanner = "*** System booted or Vantrel.exe restarted at ";

/// A machine of its own: the Windows directory with VANTREL.INI, a working directory with the
/// log, a hook folder.
struct Machine {
  TempDir root;
  std::string windows = root / "windows";
  std::string work = root / "work";
  std::string hook = root / "hook";

  Machine() {
    std::filesystem::create_directories(windows);
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(hook);
  }
  std::string ini() const { return windows + "/VANTREL.INI"; }
  std::string log() const { return work + "/VANTREL.LOG"; }
  void settings(const std::string& extra) const {
    host_test::write_file(ini(), "[vantrel]\r\nComport=1\r\nWindowsIO=1\r\nDirectory=" + work +
                                     "\r\nMessageFunction=1\r\nUPSFunction=0\r\n" + extra);
  }
  void old_log(int lines) const {
    std::string text;
    for (int i = 1; i <= lines; ++i) text += "old line " + std::to_string(i) + "\r\n";
    host_test::write_file(log(), text);
  }
  std::vector<std::string> env() const {
    std::vector<std::string> e = host_test::missing_ports();
    e.push_back("VANTREL_WINDIR=" + windows);
    e.push_back("VANTREL_HOST_HOOK=" + hook);
    return e;
  }
};

std::vector<std::string> lines_of(const std::string& text, const std::string& end = "\n") {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size())
    lines.push_back(text.substr(start, at - start));
  return lines;
}

/// The rows of the main window's client area in a dump, trailing empty rows dropped.
std::vector<std::string> client_rows(const std::string& dump) {
  std::vector<std::string> rows;
  bool in_main = false;
  for (const auto& line : lines_of(dump)) {
    if (line.rfind("host ", 0) == 0)
      in_main = line.find(": Vantrel") != std::string::npos;
    if (in_main && line.rfind("  | ", 0) == 0)
      rows.push_back(line.substr(4));
    if (in_main && line == "  |")
      rows.push_back("");
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

/// A value in the main window's block of the dump, such as "vpos".
std::string main_value(const std::string& dump, const std::string& key) {
  bool in_main = false;
  for (const auto& line : lines_of(dump)) {
    if (line.rfind("host ", 0) == 0)
      in_main = line.find(": Vantrel") != std::string::npos;
    size_t at = line.find(" " + key + ": ");
    if (in_main && at != std::string::npos) {
      std::istringstream in(line.substr(at + key.size() + 3));
      std::string value;
      in >> value;
      return value;
    }
  }
  return "";
}

/// The toolkit window's X id, from the dump's block of the window titled `title`.
std::string xid_of(const std::string& dump, const std::string& title) {
  bool in_window = false;
  for (const auto& line : lines_of(dump)) {
    if (line.rfind("window ", 0) == 0)
      in_window = line.find(": " + title) != std::string::npos;
    if (in_window && line.rfind("  xid: ", 0) == 0)
      return line.substr(7);
  }
  return "";
}

// ---- Headless -------------------------------------------------------------------------------

TEST(VantrelHeadless, AMissingPortGivesTheStartErrorOnStandardErrorAndAFailureStatus) {
#ifndef VANTREL_EXE
  GTEST_SKIP() << "vantrel is not built";
#else
  Machine m;
  m.settings("");
  std::vector<std::string> env = m.env();
  env.push_back("DISPLAY=");
  host_test::Run r = host_test::run({VANTREL_EXE}, env, m.work, 30);
  EXPECT_EQ(r.status, 1) << r.err;  // so that a service manager knows to try again
  EXPECT_NE(r.err.find("Fatal Error: Couldn't open COMM port\n"), std::string::npos) << r.err;
  EXPECT_NE(read_file(m.ini()).find("Unreadmessages=0"), std::string::npos) << read_file(m.ini());
#endif
}

TEST(VantrelHeadless, HelpAndVersionAreTheHostsOwnOptions) {
#ifndef VANTREL_EXE
  GTEST_SKIP() << "vantrel is not built";
#else
  host_test::Run help = host_test::run({VANTREL_EXE, "--help"}, {}, "", 10);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
  host_test::Run version = host_test::run({VANTREL_EXE, "--version"}, {}, "", 10);
  EXPECT_NE(version.out.find("Vantrel V1.1"), std::string::npos);
  host_test::Run bad = host_test::run({VANTREL_EXE, "--frobnicate"}, {}, "", 10);
  EXPECT_EQ(bad.status, 2);
#endif
}

// What `cmake --install` puts in place: the programs, the guide and the example that --help
// names, the manual pages and the desktop entry with its icon in the icon theme, matched by
// WM_CLASS. Every path that the installed files name follows the prefix of the install.
TEST(VantrelInstall, TheInstallHoldsWhatHelpPointsTo) {
#ifndef VANTREL_EXE
  GTEST_SKIP() << "vantrel is not built";
#else
  TempDir prefix;
  // Installs from one build folder share its manifest and generated files: one at a time.
  host_test::Run install =
      host_test::run({"/usr/bin/flock", std::string(VANTREL_BUILD_DIR) + "/install.lock",
                      "/usr/bin/cmake", "--install", VANTREL_BUILD_DIR, "--prefix", prefix.path()},
                     {}, "", 120);
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  for (const char* file :
       {"bin/vantrel", "bin/torvi", "bin/vantrel-sim", "share/doc/vantrel/running-for-real.md",
        "share/doc/vantrel/examples/VANTREL.INI", "share/doc/vantrel/examples/vantrel.service",
        "share/doc/vantrel/examples/50-vantrel.rules", "share/man/man8/vantrel.8",
        "share/man/man8/torvi.8", "share/man/man1/vantrel-sim.1",
        "share/applications/vantrel.desktop", "share/icons/hicolor/32x32/apps/vantrel.xpm"})
    EXPECT_TRUE(host_test::exists(prefix / file)) << file;
  std::string entry = read_file(prefix / "share/applications/vantrel.desktop");
  EXPECT_NE(entry.find("\nExec=vantrel\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nIcon=vantrel\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nStartupWMClass=Vantrel\n"), std::string::npos) << entry;

  // The built program names the place beside it; the paths after it are the same.
  host_test::Run help = host_test::run({VANTREL_EXE, "--help"}, {}, "", 10);
  EXPECT_NE(help.out.find("/share/doc/vantrel/examples/VANTREL.INI"), std::string::npos)
      << help.out;
  EXPECT_NE(help.out.find("vantrel(8)"), std::string::npos) << help.out;

  // Installed under a prefix of its own, each file names that prefix and nothing else.
  const std::string doc = prefix.path() + "/share/doc/vantrel";
  help = host_test::run({prefix / "bin/vantrel", "--help"}, {}, "", 10);
  EXPECT_NE(help.out.find("cp " + doc + "/examples/VANTREL.INI "), std::string::npos) << help.out;
  EXPECT_NE(help.out.find(doc + "/running-for-real.md"), std::string::npos) << help.out;
  for (const char* page : {"share/man/man8/vantrel.8", "share/man/man8/torvi.8",
                           "share/man/man8/vantrel-ups-shutdown.8", "share/man/man1/vantrel-sim.1"}) {
    std::string text = read_file(prefix / page);
    EXPECT_NE(text.find(doc + "/"), std::string::npos) << page;
    EXPECT_EQ(text.find("/usr/local"), std::string::npos) << page;
  }
  std::string unit = read_file(doc + "/examples/vantrel.service");
  EXPECT_NE(unit.find("\nExecStart=" + prefix.path() + "/bin/vantrel --headless\n"),
            std::string::npos)
      << unit;
  EXPECT_EQ(unit.find("/usr/local"), std::string::npos) << unit;
#endif
}

// ---- Under X11 --------------------------------------------------------------------------------

bool have_display() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

#define NEED_DISPLAY()                                  \
  if (!have_display())                                  \
  GTEST_SKIP() << "no X display (DISPLAY is not set): " \
                  "scripts/test.sh starts an Xvfb for these"

/// The monitor with COM1 on a fake tty (the helper program), on the X11 screen or headless.
Process start_monitor_on_x(const Machine& m, bool headless = false) {
  std::vector<std::string> argv{MONITOR_ON_FAKE_PORT};
  if (headless)
    argv.push_back("--headless");
  return Process(argv, m.env(), m.work);
}

/// The display for one test at a time: windows of tests running side by side would lie on
/// top of each other (there is no window manager to place them), and a screenshot of a
/// covered window shows what covers it.
class DisplayLock {
 public:
  DisplayLock() {
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    for (char& c : display)
      if (c == '/' || c == ':')
        c = '_';
    fd_ = ::open(("/tmp/vantrel-host-tests-display" + display + ".lock").c_str(),
                 O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0)
      ::flock(fd_, LOCK_EX);
  }
  ~DisplayLock() {
    if (fd_ >= 0)
      ::close(fd_);
  }

 private:
  int fd_ = -1;
};

class VantrelWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    NEED_DISPLAY();
    lock_ = std::make_unique<DisplayLock>();
    m.settings("Verbose=0\r\n");
    m.old_log(120);
  }
  std::unique_ptr<DisplayLock> lock_;
  Machine m;
  HookClient hook{m.hook};
};

TEST_F(VantrelWindow, TitleClassMenuAndAboutBoxReadBackFromTheRunningProgram) {
  Process p = start_monitor_on_x(m);
  std::string dump = hook.wait_for("visible: 1 iconic: 0");
  EXPECT_NE(dump.find("window "), std::string::npos) << dump;
  EXPECT_NE(dump.find(": Vantrel\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("  class: vantrel\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("  menu: &Help >\n  menu: &About\n"), std::string::npos) << dump;

  std::string xid = xid_of(dump, "Vantrel");
  ASSERT_FALSE(xid.empty()) << dump;
  host_test::Run xprop = host_test::run(
      {"/usr/bin/xprop", "-id", xid, "WM_NAME", "WM_CLASS", "_NET_WM_ICON"}, {}, "", 10);
  EXPECT_NE(xprop.out.find("WM_NAME"), std::string::npos) << xprop.out << xprop.err;
  EXPECT_NE(xprop.out.find("= \"Vantrel\""), std::string::npos) << xprop.out;
  EXPECT_NE(xprop.out.find("WM_CLASS(STRING) = \"vantrel\", \"Vantrel\""), std::string::npos)
      << xprop.out;

  EXPECT_NE(xprop.out.find("_NET_WM_ICON(CARDINAL) = \tIcon (32 x 32)"), std::string::npos)
      << xprop.out.substr(0, 200);

  std::string about = hook.ask("menu &About");
  ASSERT_EQ(about.rfind("ok\n", 0), 0u) << about;
  about = hook.wait_for(": About\n");
  EXPECT_NE(about.find("  text: Vantrel V1.1\n"), std::string::npos) << about;
  EXPECT_NE(about.find("  text: Controls a message light for BitFax Pro V3.07 and Monitors the "
                       "power status of an APC BackUPS 400\n"),
            std::string::npos)
      << about;
  EXPECT_NE(about.find("  button: OK\n"), std::string::npos) << about;
  EXPECT_EQ(hook.ask("press OK").rfind("ok\n", 0), 0u);
  EXPECT_EQ(hook.wait_until_gone(": About\n").find(": About\n"), std::string::npos);

  EXPECT_EQ(hook.ask("close").rfind("ok\n", 0), 0u);
  EXPECT_EQ(p.wait(20), 0) << p.err();
  EXPECT_NE(read_file(m.ini()).find("Unreadmessages=0"), std::string::npos);
}

TEST_F(VantrelWindow, TheViewShowsTheEndOfTheReplayedLogWithTheBannerLast) {
  Process p = start_monitor_on_x(m);
  std::string dump = hook.wait_for(kBanner);
  std::vector<std::string> rows = client_rows(dump);
  ASSERT_GE(rows.size(), 10u) << dump;
  EXPECT_EQ(rows.back().rfind(kBanner, 0), 0u) << dump;

  // What the ring holds: every completed line of the log, which the view replayed and then
  // logged the banner into. The rows shown are its last ones, cut to the window's width.
  std::vector<std::string> ring = lines_of(read_file(m.log()), "\r\n");
  ASSERT_GE(ring.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string expected = ring[ring.size() - rows.size() + i];
    while (!expected.empty() && expected.back() == ' ') expected.pop_back();
    EXPECT_EQ(expected.rfind(rows[i], 0), 0u) << "row " << i << ": " << rows[i];
    if (rows[i].size() < expected.size()) {
      EXPECT_GE(rows[i].size(), 40u) << rows[i];
    }
  }

  std::string xid = xid_of(dump, "Vantrel");
  std::string artifacts = std::string(VANTREL_BUILD_DIR) + "/artifacts";
  std::filesystem::create_directories(artifacts);
  std::string png = artifacts + "/vantrel-window.png";
  // A window that has not been drawn yet shows black, a picture of a few hundred bytes.
  uintmax_t size = 0;
  for (int attempt = 0; attempt < 10 && size <= 1000; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::filesystem::remove(png);
    host_test::Run shot = host_test::run({"/usr/bin/import", "-window", xid, png}, {}, "", 30);
    EXPECT_EQ(shot.status, 0) << shot.err;
    size = std::filesystem::exists(png) ? std::filesystem::file_size(png) : 0;
  }
  EXPECT_GT(size, 1000u);

  hook.ask("close");
  EXPECT_EQ(p.wait(20), 0) << p.err();
}

TEST_F(VantrelWindow, MinimizingHidesTheWindow) {
  Process p = start_monitor_on_x(m);
  hook.wait_for("visible: 1 iconic: 0");
  hook.ask("minimize");
  std::string dump = hook.wait_for("visible: 0 iconic: 1");
  EXPECT_EQ(main_value(dump, "visible"), "0") << dump;
  EXPECT_NE(dump.find(": Vantrel\n  shown: 0"), std::string::npos) << dump;
  hook.ask("close");
  EXPECT_EQ(p.wait(20), 0) << p.err();
}

TEST_F(VantrelWindow, MaximizingAndRestoringScrollBackToTheEnd) {
  Process p = start_monitor_on_x(m);
  std::string dump = hook.wait_for(kBanner);
  int end = std::atoi(main_value(dump, "vpos").c_str());
  ASSERT_GE(end, 20) << dump;
  for (const char* action : {"maximize", "restore"}) {
    // Up to the first line: the banner is then out of sight however many rows the window shows
    // on the screen (and in the font) it was maximized on.
    hook.ask("scroll -" + std::to_string(end));
    dump = hook.ask("dump");
    EXPECT_EQ(main_value(dump, "vpos"), "0") << action << dump;
    EXPECT_NE(client_rows(dump).back().rfind(kBanner, 0), 0u) << action << dump;
    hook.ask(action);
    dump = hook.ask("dump");
    std::vector<std::string> rows = client_rows(dump);
    ASSERT_FALSE(rows.empty()) << action << dump;
    EXPECT_EQ(rows.back().rfind(kBanner, 0), 0u) << action << dump;
  }
  hook.ask("close");
  EXPECT_EQ(p.wait(20), 0) << p.err();
}

TEST_F(VantrelWindow, TicksGoOnWhileTheAboutBoxIsUp) {
  m.settings("Verbose=1\r\n");  // each blink of the start-up is logged and flushed
  Process p = start_monitor_on_x(m);
  hook.wait_for(kBanner);
  hook.ask("menu &About");
  hook.wait_for(": About\n");
  size_t before = read_file(m.log()).size();
  std::string grown;
  for (int i = 0; i < 100 && grown.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string now = read_file(m.log());
    if (now.size() > before)
      grown = now.substr(before);
  }
  EXPECT_NE(grown.find("LED is now"), std::string::npos) << grown;
  EXPECT_NE(hook.ask("dump").find(": About\n"), std::string::npos);
  hook.ask("press OK");
  hook.ask("close");
  EXPECT_EQ(p.wait(20), 0) << p.err();
}

TEST(VantrelService, AStopBySigtermRunsTheStopSequence) {
  Machine m;
  m.settings("Verbose=1\r\n");
  Process p = start_monitor_on_x(m, true);
  HookClient hook(m.hook);
  std::string dump = hook.wait_for(kBanner);
  ASSERT_NE(dump.find("screen: none"), std::string::npos) << dump;
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(20), 0) << p.err();
  // The stop sequence drove the light red and logged it, then wrote the flag back.
  std::vector<std::string> log = lines_of(read_file(m.log()), "\r\n");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "LED is now RED");
  EXPECT_NE(read_file(m.ini()).find("Unreadmessages=0"), std::string::npos);
}

TEST(VantrelFatalBox, AFailedStartShowsTheBoxAndEndsWithAFailureStatusAfterOk) {
  NEED_DISPLAY();
#ifndef VANTREL_EXE
  GTEST_SKIP() << "vantrel is not built";
#else
  DisplayLock lock;
  Machine m;
  m.settings("Verbose=1\r\n");
  HookClient hook(m.hook);
  Process p({VANTREL_EXE}, m.env(), m.work);
  std::string dump = hook.wait_for(": Fatal Error\n");
  EXPECT_NE(dump.find("  text: Couldn't open COMM port\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("  button: OK\n"), std::string::npos) << dump;
  EXPECT_EQ(main_value(dump, "visible"), "0") << dump;  // before the window is ever shown
  // The timer runs behind the box: its first tick, three seconds on, blinks the light and
  // (Verbose) logs it into the view, the only place that can show it with no log file open.
  dump = hook.wait_for("| LED is now", 10);
  EXPECT_NE(dump.find("| LED is now"), std::string::npos) << dump;
  EXPECT_NE(dump.find(": Fatal Error\n"), std::string::npos) << dump;
  EXPECT_EQ(hook.ask("press OK").rfind("ok\n", 0), 0u);
  EXPECT_EQ(p.wait(20), 1) << p.err();
  EXPECT_NE(p.err().find("Fatal Error: Couldn't open COMM port"), std::string::npos);
  EXPECT_NE(read_file(m.ini()).find("Unreadmessages=0"), std::string::npos);
#endif
}

// ---- Under a window manager ------------------------------------------------------------------

/// An X server of its own on a free display, with openbox managing it; both ended by pid.
class ManagedDisplay {
 public:
  ManagedDisplay() {
    int fds[2];
    if (::pipe(fds) != 0)
      return;
    server_ = std::make_unique<Process>(Process::fork_running([&] {
      ::close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
              "-nolisten", "tcp", static_cast<char*>(nullptr));
      return 127;
    }));
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty())
      return;
    display_ = ":" + number;
    wm_ = std::make_unique<Process>(std::vector<std::string>{"/usr/bin/openbox"},
                                    std::vector<std::string>{"DISPLAY=" + display_}, "");
    // openbox has taken the screen once it names itself on the root window.
    for (int i = 0;
         i < 50 && xprop_root("_NET_SUPPORTING_WM_CHECK").find("window id") == std::string::npos;
         ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ~ManagedDisplay() {
    if (wm_)
      wm_->end();
    if (server_)
      server_->end();
  }
  bool up() const { return !display_.empty(); }
  std::string env() const { return "DISPLAY=" + display_; }
  std::string xprop(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"/usr/bin/xprop"};
    argv.insert(argv.end(), args.begin(), args.end());
    return host_test::run(argv, {env()}, "", 10).out;
  }
  std::string xprop_root(const std::string& property) const { return xprop({"-root", property}); }
  host_test::Run xdotool(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return host_test::run(argv, {env()}, "", 10);
  }

 private:
  std::unique_ptr<Process> server_, wm_;
  std::string display_;
};

bool have_window_manager_tools() {
  for (const char* tool :
       {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xprop", "/usr/bin/xdotool"})
    if (!host_test::exists(tool))
      return false;
  return true;
}

class VantrelManaged : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_window_manager_tools())
      GTEST_SKIP() << "Xvfb, openbox, xprop or xdotool is not installed";
    ASSERT_TRUE(x.up());
    m.settings("Verbose=0\r\n");
  }
  std::vector<std::string> env() const {
    std::vector<std::string> e = m.env();
    e.push_back(x.env());
    return e;
  }
  Process start() const { return Process({MONITOR_ON_FAKE_PORT}, env(), m.work); }
  /// The X id in hexadecimal as xprop writes it for WM_TRANSIENT_FOR.
  static std::string hex(const std::string& xid) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", std::strtoul(xid.c_str(), nullptr, 10));
    return text;
  }

  ManagedDisplay x;
  Machine m;
  HookClient hook{m.hook};
};

TEST_F(VantrelManaged, TheAboutBoxIsATransientDialogThatStaysUpAndEscapeCloses) {
  Process p = start();
  std::string dump = hook.wait_for("visible: 1 iconic: 0");
  std::string main_xid = xid_of(dump, "Vantrel");
  ASSERT_FALSE(main_xid.empty()) << dump;
  hook.ask("menu &About");
  dump = hook.wait_for(": About\n");
  std::string about = xid_of(dump, "About");
  ASSERT_FALSE(about.empty()) << dump;
  std::string props =
      x.xprop({"-id", about, "WM_CLASS", "WM_TRANSIENT_FOR", "_NET_WM_WINDOW_TYPE"});
  EXPECT_NE(props.find("WM_CLASS(STRING) = \"vantrel\", \"Vantrel\""), std::string::npos) << props;
  EXPECT_NE(props.find("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos)
      << props;
  EXPECT_NE(props.find("WM_TRANSIENT_FOR(WINDOW): window id # " + hex(main_xid)), std::string::npos)
      << props << " main " << hex(main_xid);
  std::string actions = x.xprop({"-id", about, "_NET_WM_ALLOWED_ACTIONS"});
  EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << actions;

  // The window manager's minimize takes the owner along; both come back and the monitor
  // never sees its window minimized (which would hide it for good).
  x.xdotool({"windowminimize", about});
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  dump = hook.ask("dump");
  EXPECT_NE(dump.find(": About\n  shown: 1 visible: 1"), std::string::npos) << dump;
  EXPECT_NE(dump.find(": Vantrel\n  shown: 1 visible: 1"), std::string::npos) << dump;
  EXPECT_EQ(main_value(dump, "visible"), "1") << dump;

  about = xid_of(dump, "About");
  x.xdotool({"windowactivate", "--sync", about});
  x.xdotool({"key", "Escape"});
  dump = hook.wait_until_gone(": About\n");
  EXPECT_EQ(dump.find(": About\n"), std::string::npos) << dump;
  EXPECT_EQ(main_value(dump, "visible"), "1") << dump;  // Escape leaves the main window be
  hook.ask("close");
  EXPECT_EQ(p.wait(20), 0) << p.err();
}

TEST_F(VantrelManaged, TheFatalErrorBoxIsADialogForTheWholeProgram) {
#ifndef VANTREL_EXE
  GTEST_SKIP() << "vantrel is not built";
#else
  Process p({VANTREL_EXE}, env(), m.work);
  std::string dump = hook.wait_for(": Fatal Error\n");
  std::string box = xid_of(dump, "Fatal Error");
  ASSERT_FALSE(box.empty()) << dump;
  std::string props = x.xprop({"-id", box, "WM_CLASS", "WM_TRANSIENT_FOR", "_NET_WM_WINDOW_TYPE"});
  EXPECT_NE(props.find("WM_CLASS(STRING) = \"vantrel\", \"Vantrel\""), std::string::npos) << props;
  EXPECT_NE(props.find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << props;
  EXPECT_NE(props.find("WM_TRANSIENT_FOR(WINDOW): window id # "), std::string::npos) << props;
  // Escape answers the box as OK does: the program ends with the failed start's status.
  x.xdotool({"windowactivate", "--sync", box});
  x.xdotool({"key", "Escape"});
  EXPECT_EQ(p.wait(20), 1) << p.err();
  EXPECT_NE(p.err().find("Fatal Error: Couldn't open COMM port"), std::string::npos) << p.err();
#endif
}

TEST_F(VantrelManaged, StartingAgainShowsTheRunningMonitorsHiddenWindow) {
#ifndef VANTREL_EXE
  GTEST_SKIP() << "vantrel is not built";
#else
  Process p = start();
  hook.wait_for("visible: 1 iconic: 0");
  hook.ask("minimize");
  std::string dump = hook.wait_for(": Vantrel\n  shown: 0");
  ASSERT_EQ(main_value(dump, "visible"), "0") << dump;

  // The second start finds the first by its settings folder; its own port (missing here)
  // is never tried.
  host_test::Run again = host_test::run({VANTREL_EXE}, env(), m.work, 20);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("already running"), std::string::npos) << again.err;
  EXPECT_EQ(again.err.find("Fatal Error"), std::string::npos) << again.err;
  dump = hook.wait_for(": Vantrel\n  shown: 1 visible: 1");
  EXPECT_EQ(main_value(dump, "visible"), "1") << dump;
  EXPECT_EQ(main_value(dump, "iconic"), "0") << dump;
  // Shown as a restore would: the view is at the end of the log again.
  EXPECT_EQ(client_rows(dump).back().rfind(kBanner, 0), 0u) << dump;

  // Another settings folder is another monitor: that start goes its own way.
  Machine other;
  other.settings("Verbose=0\r\n");
  std::vector<std::string> other_env = other.env();
  other_env.push_back(x.env());
  HookClient other_hook(other.hook);
  Process second({VANTREL_EXE}, other_env, other.work);
  EXPECT_NE(other_hook.wait_for(": Fatal Error\n").find(": Fatal Error\n"), std::string::npos);
  other_hook.ask("press OK");
  EXPECT_EQ(second.wait(20), 1) << second.err();
  EXPECT_EQ(second.err().find("already running"), std::string::npos) << second.err();

  hook.ask("close");
  EXPECT_EQ(p.wait(20), 0) << p.err();
#endif
}

size_t banners_in(const std::string& log) {
  size_t n = 0;
  for (size_t at = log.find(kBanner); at != std::string::npos; at = log.find(kBanner, at + 1)) ++n;
  return n;
}

// Headless or not, a second monitor on one settings folder would write the one log and watch
// the one UPS a second time: it does not start, and says why. Only a start that may have a
// window and finds a running one with a window shows that one instead (the test above).
TEST_F(VantrelManaged, ASecondMonitorOnTheSameSettingsIsRefusedWhenNoWindowCanBeShown) {
#ifndef VANTREL_EXE
  GTEST_SKIP() << "vantrel is not built";
#else
  struct Case {
    bool first_headless, second_headless;
  };
  for (Case c : {Case{false, true}, Case{true, false}, Case{true, true}}) {
    std::string what = std::string("first ") + (c.first_headless ? "headless" : "on X") +
                       ", second " + (c.second_headless ? "headless" : "on X");
    std::remove(m.log().c_str());
    std::vector<std::string> argv{MONITOR_ON_FAKE_PORT};
    if (c.first_headless)
      argv.push_back("--headless");
    Process first(argv, env(), m.work);
    for (int i = 0; i < 300 && banners_in(read_file(m.log())) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(banners_in(read_file(m.log())), 1u) << what << first.err();

    std::vector<std::string> again{VANTREL_EXE};
    if (c.second_headless)
      again.push_back("--headless");
    host_test::Run second = host_test::run(again, env(), m.work, 20);
    EXPECT_EQ(second.status, 1) << what << second.err;
    EXPECT_NE(second.err.find(" runs with the settings in " + m.windows + " and holds " +
                              m.windows + "/VANTREL.LCK: this one does not start\n"),
              std::string::npos)
        << what << second.err;
    EXPECT_EQ(second.err.find("already running"), std::string::npos) << what << second.err;
    EXPECT_EQ(second.err.find("Fatal Error"), std::string::npos) << what << second.err;
    EXPECT_EQ(banners_in(read_file(m.log())), 1u) << what;  // the log is the first one's alone

    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(20), 0) << what << first.err();
  }
#endif
}

// Another user bound the abstract name of this folder's monitor before it started (the tests
// run as root; the planted side is nobody). The start goes on at once; a second start neither
// believes that listener nor waits for it; with a private runtime folder the window can be
// shown again all the same.
TEST_F(VantrelManaged, AListenerPlantedByAnotherUserNeitherStopsNorDelaysAStart) {
#ifndef VANTREL_EXE
  GTEST_SKIP() << "vantrel is not built";
#else
  if (::getuid() != 0)
    GTEST_SKIP() << "planting a listener of another user needs root";
  ::unsetenv("XDG_RUNTIME_DIR");
  std::string address = host::running_address(m.windows);
  ASSERT_EQ(address[0], '@');
  host_test::PlantedListener planted(address.substr(1), host_test::Planted::Answers);
  ASSERT_TRUE(planted.up());

  std::vector<std::string> no_runtime = env();
  no_runtime.push_back("XDG_RUNTIME_DIR=");
  {
    auto begin = std::chrono::steady_clock::now();
    Process p({MONITOR_ON_FAKE_PORT}, no_runtime, m.work);
    std::string dump = hook.wait_for("visible: 1 iconic: 0");
    EXPECT_NE(dump.find(": Vantrel\n  shown: 1 visible: 1"), std::string::npos) << p.err();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));

    begin = std::chrono::steady_clock::now();
    host_test::Run again = host_test::run({VANTREL_EXE}, no_runtime, m.work, 20);
    EXPECT_EQ(again.status, 1) << again.err;
    EXPECT_EQ(again.err.find("already running"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("this one does not start"), std::string::npos) << again.err;
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
    hook.ask("close");
    EXPECT_EQ(p.wait(20), 0) << p.err();
    EXPECT_NE(p.err().find(address + " is taken by another program"), std::string::npos)
        << p.err();
  }

  host_test::TempDir runtime;  // 0700, this user's: nobody else can bind there
  std::vector<std::string> private_runtime = env();
  private_runtime.push_back("XDG_RUNTIME_DIR=" + runtime.path());
  Process p({MONITOR_ON_FAKE_PORT}, private_runtime, m.work);
  hook.wait_for("visible: 1 iconic: 0");
  hook.ask("minimize");
  hook.wait_for(": Vantrel\n  shown: 0");
  host_test::Run again = host_test::run({VANTREL_EXE}, private_runtime, m.work, 20);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("already running"), std::string::npos) << again.err;
  EXPECT_EQ(main_value(hook.wait_for(": Vantrel\n  shown: 1 visible: 1"), "visible"), "1");
  hook.ask("close");
  EXPECT_EQ(p.wait(20), 0) << p.err();
#endif
}

}  // namespace
