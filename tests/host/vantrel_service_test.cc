// vantrel as a service on Linux: what reaches standard error (the journal), the exit status of a
// failed start, the log's folder from a native path, a full disk, the loss of the X display, the
// X11 module loaded only for a window, and the installed program without the test hook. Every
// COMn is a fake or a missing path.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/host/hook_client.h"
#include "tests/host/host_test_util.h"

namespace {

namespace fs = std::filesystem;
using host_test::HookClient;
using host_test::Process;
using host_test::read_file;

constexpr const char* kBanner = "*** System booted or Vantrel.exe restarted at ";

/// A machine of its own: a home, the Windows directory with VANTREL.INI, the log's folder and a
/// hook folder.
struct Machine {
  host_test::TempDir root;
  std::string home = fs::canonical(root.path()).string() + "/home";
  std::string windows = home + "/.config/vantrel";
  std::string work = fs::canonical(root.path()).string() + "/work";
  std::string hook = root / "hook";

  Machine() {
    for (const std::string& dir : {windows, work, hook}) fs::create_directories(dir);
  }
  std::string ini() const { return windows + "/VANTREL.INI"; }
  std::string log() const { return work + "/VANTREL.LOG"; }
  /// COM1 through the serial driver, the log in `directory` (the work folder by default).
  void settings(const std::string& extra, const std::string& directory = "") const {
    host_test::write_file(ini(), "[vantrel]\r\nComport=1\r\nWindowsIO=1\r\nDirectory=" +
                                     (directory.empty() ? work : directory) + "\r\n" + extra);
  }
  std::vector<std::string> env() const {
    std::vector<std::string> e = host_test::missing_ports();
    e.push_back("HOME=" + home);
    e.push_back("VANTREL_WINDIR=" + windows);
    e.push_back("VANTREL_HOST_HOOK=" + hook);
    e.push_back("DISPLAY=");
    return e;
  }
};

/// Waits until `ready` holds, at most `timeout_s` seconds.
template <class Ready>
bool eventually(Ready ready, int timeout_s = 15) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ready();
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

/// The monitor with COM1 on a fake tty, headless, started in `directory`.
Process monitor(const Machine& m, const std::string& directory) {
  return Process({MONITOR_ON_FAKE_PORT, "--headless"}, m.env(), directory);
}

TEST(VantrelJournal, EveryLogLineReachesStandardErrorWithoutCr) {
  Machine m;
  m.settings("Verbose=1\r\n");
  Process p = monitor(m, m.work);
  ASSERT_TRUE(eventually([&] { return read_file(m.log()).find(kBanner) != std::string::npos; }));
  ASSERT_TRUE(eventually([&] { return p.err().find("LED is now GREEN\n") != std::string::npos; }));
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(20), 0) << p.err();
  std::string err = p.err();
  EXPECT_EQ(err.rfind(kBanner, 0), 0u) << "the banner, without its empty line: " << err;
  EXPECT_EQ(err.find('\r'), std::string::npos);
  EXPECT_EQ(err.find("\n\n"), std::string::npos) << "an empty log line is no journal line";
  // The stop sequence's last message, as the file has it.
  EXPECT_EQ(err.substr(err.size() - 15), "LED is now RED\n") << err;
}

// Directory= with a native path puts the log there whichever folder the program starts in:
// $HOME is drive C:, "/" and the folder itself lie on Z:.
TEST(VantrelDirectory, ANativePathHoldsTheLogFromAnyStartFolder) {
  for (const char* start : {"home", "/", "work"}) {
    Machine m;
    m.settings("");
    std::string from = std::string(start) == "home"   ? m.home
                       : std::string(start) == "work" ? m.work
                                                      : std::string("/");
    Process p = monitor(m, from);
    EXPECT_TRUE(eventually([&] { return read_file(m.log()).find(kBanner) != std::string::npos; }))
        << start << ": " << p.err();
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(20), 0) << start << ": " << p.err();
    EXPECT_FALSE(fs::exists(m.home + "/VANTREL.LOG")) << start;
  }
}

struct UnreadableCase {
  const char* what;
  void (*plant)(const std::string& ini);
  const char* reason;
};

// The defaults stand (COM4, which is missing here), and the journal says which file could not
// be read and why, once.
TEST(VantrelSettings, AnUnreadableSettingsFileIsNamedWithItsReason) {
  const UnreadableCase cases[] = {
      {"folder", [](const std::string& ini) { fs::create_directories(ini); }, "Is a directory"},
      {"no permission",
       [](const std::string& ini) {
         host_test::write_file(ini, "[vantrel]\r\nComport=1\r\n");
         ::chmod(ini.c_str(), 0);
       },
       "Permission denied"},
  };
  for (const UnreadableCase& c : cases) {
    if (std::string(c.what) == "no permission" && ::geteuid() == 0)
      continue;  // root reads it all the same
    Machine m;
    c.plant(m.ini());
    host_test::Run r = host_test::run({VANTREL_EXE, "--headless"}, m.env(), m.work, 30);
    EXPECT_EQ(r.status, 1) << c.what << r.err;
    std::string said = "cannot read " + m.ini() + ": " + c.reason;
    EXPECT_EQ(count_of(r.err, said), 1u) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("COM4"), std::string::npos) << r.err;
  }
}

TEST(VantrelSettings, ALogThatCannotBeOpenedIsNamedWithItsFullPathAndReason) {
  Machine m;
  m.settings("");
  fs::create_directories(m.log());  // a folder where the log should be
  Process p = monitor(m, m.work);
  EXPECT_EQ(p.wait(30), 1) << p.err();
  EXPECT_NE(p.err().find("Fatal Error: Couldn't open Log file: VANTREL.LOG\n"), std::string::npos)
      << p.err();
  EXPECT_NE(p.err().find("cannot open " + m.log() + ": Is a directory\n"), std::string::npos)
      << p.err();
}

// A file-size limit fails the writes as a full disk does, without root: the limit lies inside
// the banner, so the system takes part of it and refuses the rest.
TEST(VantrelFullDisk, AFailedWriteIsToldOnceLeavesNoTornLineAndItsEndIsToldToo) {
  Machine m;
  m.settings("Verbose=1\r\n");
  std::string old;
  // Room for 10 more bytes: less than any message of the light's.
  while (old.size() < 4096 - 10) old += "old line\r\n";
  old.resize(4096 - 10);
  host_test::write_file(m.log(), old);
  std::string command =
      std::string("ulimit -f 4 && exec '") + MONITOR_ON_FAKE_PORT + "' --headless";
  Process p({"/bin/bash", "-c", command}, m.env(), m.work);
  std::string failed = "cannot write " + m.log() + ": File too large";
  ASSERT_TRUE(eventually([&] { return p.err().find(failed) != std::string::npos; })) << p.err();
  // Ticks go on logging (and failing) the light's blinks: told once only.
  ASSERT_TRUE(eventually([&] { return count_of(p.err(), "LED is now") >= 4; })) << p.err();
  EXPECT_EQ(read_file(m.log()), old) << "nothing of a refused message stays in the file";

  fs::resize_file(m.log(), 0);  // room again
  std::string again = "writing " + m.log() + " works again";
  ASSERT_TRUE(eventually([&] { return p.err().find(again) != std::string::npos; })) << p.err();
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(20), 0) << p.err();
  EXPECT_EQ(count_of(p.err(), failed), 1u) << p.err();
  EXPECT_EQ(count_of(p.err(), again), 1u) << p.err();
  // Whole messages only: every line of the file is one of the light's.
  std::istringstream lines(read_file(m.log()));
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(line == "LED is now RED\r" || line == "LED is now GREEN\r") << line;
}

TEST(VantrelHook, ACommandBeyondItsBoundIsRefusedAndTheProgramGoesOn) {
  Machine m;
  m.settings("");
  Process p = monitor(m, m.work);
  HookClient hook(m.hook);
  ASSERT_NE(hook.wait_for(kBanner).find(kBanner), std::string::npos);
  EXPECT_EQ(hook.ask("scroll 1000000000", 5).rfind("failed\n", 0), 0u);
  EXPECT_EQ(hook.ask("scroll 20x", 5).rfind("failed\n", 0), 0u);
  EXPECT_EQ(hook.ask(std::string(300, 'x'), 5).rfind("failed\n", 0), 0u);
  EXPECT_EQ(hook.ask("scroll -3", 5).rfind("ok\n", 0), 0u);
  EXPECT_EQ(hook.ask("close").rfind("ok\n", 0), 0u);
  EXPECT_EQ(p.wait(20), 0) << p.err();
}

TEST(VantrelHook, TheInstalledProgramHasNoHook) {
#ifndef VANTREL_INSTALLED_EXE
  GTEST_SKIP() << "vantrel is not built";
#else
  std::string program = read_file(VANTREL_INSTALLED_EXE);
  ASSERT_GT(program.size(), 10000u);
  EXPECT_EQ(program.find("VANTREL_HOST_HOOK"), std::string::npos);
  EXPECT_NE(read_file(VANTREL_EXE).find("VANTREL_HOST_HOOK"), std::string::npos);
  // Its failed start ends with the failure status as well.
  Machine m;
  m.settings("");
  host_test::Run r = host_test::run({VANTREL_INSTALLED_EXE}, m.env(), m.work, 30);
  EXPECT_EQ(r.status, 1) << r.err;
#endif
}

// The example unit as systemd reads it, with its program where this build has it.
TEST(VantrelUnit, TheExampleUnitVerifies) {
#ifndef VANTREL_INSTALLED_EXE
  GTEST_SKIP() << "vantrel is not built";
#else
  if (!fs::exists("/usr/bin/systemd-analyze"))
    GTEST_SKIP() << "no systemd-analyze";
  host_test::TempDir dir;
  std::string unit = read_file(std::string(VANTREL_SOURCE_DIR) + "/examples/vantrel.service");
  const std::string installed = "/usr/local/bin/vantrel";
  ASSERT_NE(unit.find(installed), std::string::npos);
  unit.replace(unit.find(installed), installed.size(), VANTREL_INSTALLED_EXE);
  host_test::write_file(dir / "vantrel.service", unit);
  host_test::Run r =
      host_test::run({"/usr/bin/systemd-analyze", "verify", dir / "vantrel.service"}, {}, "", 60);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("vantrel.service:"), std::string::npos) << r.err;
  for (const char* line :
       {"Restart=on-failure", "RestartSec=", "UMask=0027", "ProtectSystem=strict",
        "NoNewPrivileges=yes", "DeviceAllow=/dev/ttyS0 rw", "SupplementaryGroups=dialout",
        "StateDirectory=vantrel", "Environment=VANTREL_WINDIR=/var/lib/vantrel"})
    EXPECT_NE(unit.find(std::string("\n") + line), std::string::npos) << line;
  // dialout is for the device alone: as the service's group it would open the 0640 log to
  // every member of dialout. The service writes nothing in /etc.
  EXPECT_EQ(unit.find("\nGroup="), std::string::npos);
  EXPECT_EQ(unit.find("/etc/vantrel"), std::string::npos);

  // What the sandbox leaves open, as systemd itself rates it: 1.7 at most.
  host_test::Run security = host_test::run(
      {"/usr/bin/systemd-analyze", "security", "--offline=yes", dir / "vantrel.service"}, {}, "",
      60);
  const std::string overall = "Overall exposure level for vantrel.service: ";
  size_t at = security.out.find(overall);
  ASSERT_NE(at, std::string::npos) << security.out << security.err;
  double exposure = std::strtod(security.out.c_str() + at + overall.size(), nullptr);
  EXPECT_GT(exposure, 0.0) << security.out;
  EXPECT_LE(exposure, 1.7) << security.out;
#endif
}

// The polkit rule as polkitd runs it (JavaScript, here under node): the poweroff for the user
// vantrel and nothing else; a prefix match would grant the ignore-inhibit and multiple-sessions
// actions too.
TEST(VantrelUnit, ThePolkitRuleGrantsTheOnePowerOffActionToVantrelAlone) {
  if (!fs::exists("/usr/bin/node"))
    GTEST_SKIP() << "no node to run the rule";
  host_test::TempDir dir;
  const std::string program = R"(
    const rules = [];
    global.polkit = { Result: { YES: "yes" }, addRule: (rule) => rules.push(rule) };
    require(process.argv[2]);
    for (const [action, user] of [
        ["org.freedesktop.login1.power-off", "vantrel"],
        ["org.freedesktop.login1.power-off", "alice"],
        ["org.freedesktop.login1.power-off-ignore-inhibit", "vantrel"],
        ["org.freedesktop.login1.power-off-multiple-sessions", "vantrel"],
        ["org.freedesktop.login1.reboot", "vantrel"],
        ["org.freedesktop.login1.suspend", "vantrel"]]) {
      const answers = rules.map((rule) => rule({ id: action }, { user: user }));
      console.log(action + " " + user + " " + (answers.find((a) => a !== undefined) || "none"));
    })";
  host_test::write_file(dir / "check.js", program);
  host_test::write_file(dir / "rule.js",
                        read_file(std::string(VANTREL_SOURCE_DIR) + "/examples/50-vantrel.rules"));
  host_test::Run r = host_test::run({"/usr/bin/node", dir / "check.js", dir / "rule.js"}, {}, "", 30);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "org.freedesktop.login1.power-off vantrel yes\n"
            "org.freedesktop.login1.power-off alice none\n"
            "org.freedesktop.login1.power-off-ignore-inhibit vantrel none\n"
            "org.freedesktop.login1.power-off-multiple-sessions vantrel none\n"
            "org.freedesktop.login1.reboot vantrel none\n"
            "org.freedesktop.login1.suspend vantrel none\n");
}

// An X server of the test's own, on a display number that the server picks itself.
class OwnXServer {
 public:
  OwnXServer()
      : server_(
            {"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"},
            {}, "") {
    eventually([&] { return server_.out().find('\n') != std::string::npos; }, 20);
    std::string out = server_.out();
    if (out.find('\n') != std::string::npos)
      display_ = ":" + out.substr(0, out.find('\n'));
  }
  const std::string& display() const { return display_; }
  void end() { server_.end(); }

 private:
  Process server_;
  std::string display_;
};

TEST(VantrelDisplay, LosingTheDisplayRunsTheStopSequenceAndEndsWithItsStatus) {
  if (!fs::exists("/usr/bin/Xvfb"))
    GTEST_SKIP() << "no Xvfb";
  OwnXServer x;
  ASSERT_FALSE(x.display().empty());
  Machine m;
  m.settings("Verbose=1\r\n");
  std::vector<std::string> env = m.env();
  env.push_back("DISPLAY=" + x.display());
  Process p({MONITOR_ON_FAKE_PORT}, env, m.work);
  HookClient hook(m.hook);
  std::string dump = hook.wait_for(kBanner, 20);
  ASSERT_EQ(dump.find("screen: none"), std::string::npos) << dump;
  x.end();
  EXPECT_EQ(p.wait(20), 3) << p.err();
  EXPECT_NE(p.err().find("the X display has gone"), std::string::npos) << p.err();
  std::string log = read_file(m.log());
  EXPECT_EQ(log.substr(log.size() - 16), "LED is now RED\r\n") << log;
  EXPECT_NE(read_file(m.ini()).find("Unreadmessages=0"), std::string::npos);
}

// ---- The X11 drivers, a module loaded only when a window is to be shown ---------------------

/// The shared objects that the running process `pid` has mapped, one path a line.
std::string mapped_files(int pid) {
  return read_file("/proc/" + std::to_string(pid) + "/maps");
}

/// The lines of `text` that hold `what`.
size_t lines_with(const std::string& text, const std::string& what) {
  size_t n = 0, start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    if (text.substr(start, end - start).find(what) != std::string::npos)
      ++n;
    start = end + 1;
  }
  return n;
}

TEST(VantrelX11Module, AHeadlessRunMapsNoToolkitNorTlsAndAWindowIsShownThroughTheModule) {
  if (!fs::exists("/usr/bin/Xvfb"))
    GTEST_SKIP() << "no Xvfb";
  Machine m;
  m.settings("");
  {
    Process headless({MONITOR_ON_FAKE_PORT}, m.env(), m.work);  // DISPLAY is empty
    HookClient hook(m.hook);
    ASSERT_NE(hook.wait_for(kBanner, 20).find("screen: none"), std::string::npos);
    std::string maps = mapped_files(headless.pid());
    for (const char* library : {"vantrel-x11.so", "libfltk", "libX11", "libXft", "libfontconfig",
                                "vantrel-tls.so", "libssl", "libcrypto"})
      EXPECT_EQ(maps.find(library), std::string::npos) << library;
    EXPECT_EQ(hook.ask("close").rfind("ok\n", 0), 0u);
    EXPECT_EQ(headless.wait(20), 0) << headless.err();
    EXPECT_EQ(headless.err().find("vantrel-x11.so"), std::string::npos) << headless.err();
  }
  OwnXServer x;
  ASSERT_FALSE(x.display().empty());
  std::vector<std::string> env = m.env();
  env.push_back("DISPLAY=" + x.display());
  Process shown({MONITOR_ON_FAKE_PORT}, env, m.work);
  HookClient hook(m.hook);
  std::string dump = hook.wait_for(kBanner, 20);
  EXPECT_EQ(dump.find("screen: none"), std::string::npos) << dump;
  std::string module = fs::path(MONITOR_ON_FAKE_PORT).parent_path() / "vantrel-x11.so";
  std::string maps = mapped_files(shown.pid());
  EXPECT_NE(maps.find(module), std::string::npos) << maps;
  EXPECT_NE(maps.find("libfltk"), std::string::npos);
  // The toolkit's menu reaches the core, whose dialog the toolkit shows: one state for both.
  EXPECT_EQ(hook.ask("menu &About").rfind("ok\n", 0), 0u);
  EXPECT_NE(hook.wait_for(": About\n").find("  button: OK\n"), std::string::npos);
  EXPECT_EQ(hook.ask("press OK").rfind("ok\n", 0), 0u);
  EXPECT_EQ(hook.ask("close").rfind("ok\n", 0), 0u);
  EXPECT_EQ(shown.wait(20), 0) << shown.err();
}

// The program copied into a tree of its own: the module beside it, in lib/vantrel/ as
// installed, missing or not a library at all.
TEST(VantrelX11Module, TheModuleIsFoundBesideOrUnderTheProgramAndOneThatCannotBeLoadedIsSaid) {
  if (!fs::exists("/usr/bin/Xvfb"))
    GTEST_SKIP() << "no Xvfb";
  const fs::path real_module = fs::path(MONITOR_ON_FAKE_PORT).parent_path() / "vantrel-x11.so";
  struct Case {
    const char* name;
    const char* module_at;  ///< where under the tree the module is put, empty: nowhere
    bool real;              ///< the real module, else a file that is not a library
    const char* reason;     ///< in the line said when it cannot be loaded; null: it loads
  };
  const Case cases[] = {
      {"beside", "bin/vantrel-x11.so", true, nullptr},
      {"installed", "lib/vantrel/vantrel-x11.so", true, nullptr},
      {"missing", "", true, "lib/vantrel/vantrel-x11.so: cannot open shared object file"},
      {"not a library", "bin/vantrel-x11.so", false, "bin/vantrel-x11.so: "},
  };
  OwnXServer x;
  ASSERT_FALSE(x.display().empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.settings("");
    fs::path tree = fs::canonical(m.root.path());
    fs::create_directories(tree / "bin");
    fs::copy_file(MONITOR_ON_FAKE_PORT, tree / "bin/monitor");
    if (*c.module_at) {
      fs::create_directories((tree / c.module_at).parent_path());
      if (c.real)
        fs::copy_file(real_module, tree / c.module_at);
      else
        host_test::write_file(tree / c.module_at, "not a shared object\n");
    }
    std::vector<std::string> env = m.env();
    env.push_back("DISPLAY=" + x.display());
    Process p({tree / "bin/monitor"}, env, m.work);
    HookClient hook(m.hook);
    std::string dump = hook.wait_for(kBanner, 20);
    ASSERT_NE(dump.find(kBanner), std::string::npos) << p.err();
    EXPECT_EQ(dump.find("screen: none") == std::string::npos, c.reason == nullptr) << dump;
    std::string err = p.err();
    if (c.reason == nullptr) {
      EXPECT_EQ(err.find("vantrel-x11.so"), std::string::npos) << err;
    } else {
      EXPECT_EQ(lines_with(err, "vantrel-x11.so cannot be loaded ("), 1u) << err;
      EXPECT_EQ(lines_with(err, "(" + (tree / c.reason).string()), 1u) << err;
      EXPECT_EQ(lines_with(err, "the monitor runs without its window"), 1u) << err;
    }
    EXPECT_EQ(hook.ask("close").rfind("ok\n", 0), 0u);
    EXPECT_EQ(p.wait(20), 0) << p.err();
  }
}

}  // namespace
