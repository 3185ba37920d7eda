// The monitor following a UPS over the network: Debian's own upsd with its dummy-ups driver
// (the UPS's status set with upsrw), another monitor serving its serial UPS, and servers of
// the test's own that answer badly. Everything runs on 127.0.0.1 in temporary folders, the
// monitors on their fake serial ports with the timers sped up; every process is ended by its
// process id.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "tests/host/host_test_util.h"
#include "tests/host/nut_peers.h"
#include "tests/host/test_certificates.h"
#include "tests/host/ups_client.h"

namespace {

using host_test::Process;
using host_test::read_file;
using host_test::TempDir;
using ups_test::count_of;
using ups_test::RawClient;
using ups_test::served_port;
using ups_test::wait_until;
using Clock = std::chrono::steady_clock;

constexpr const char* kUpsd = host_test::kNutUpsd;
constexpr const char* kDummyUps = host_test::kNutDummyUps;
constexpr const char* kUpsrw = "/usr/bin/upsrw";
constexpr const char* kUpsc = "/usr/bin/upsc";
constexpr const char* kUpsmon = host_test::kNutUpsmon;
constexpr int kSpeed = 10;  ///< the monitor's timers: a power sample every 1.5 s

#define NEED(program)               \
  if (::access(program, X_OK) != 0) \
  GTEST_SKIP() << program << " is not installed (Debian's nut-server and nut-client packages)"

/// Debian's UPS server of one test: dummy-ups drives the UPS "fake" from a file, upsd serves it
/// on a free port. Users: admin (may SET and FSD, the primary's login), follower (a secondary).
class NutServer {
 public:
  /// `upsd_conf`: lines added to upsd.conf (its TLS settings).
  explicit NutServer(const std::string& dir, const std::string& upsd_conf = "")
      : dir_(dir), port_(host_test::free_port()) {
    std::filesystem::create_directories(dir_ + "/state");
    ::chmod(dir_.c_str(), 0755);
    ::chmod((dir_ + "/state").c_str(), 0700);
    host_test::write_file(dir_ + "/ups.conf",
                          "[fake]\n  driver = dummy-ups\n  port = fake.dev\n  desc = \"test\"\n");
    host_test::write_file(dir_ + "/fake.dev", "ups.status: OL\nbattery.charge: 100\n");
    host_test::write_file(dir_ + "/upsd.conf",
                          "LISTEN 127.0.0.1 " + std::to_string(port_) + "\n" + upsd_conf);
    host_test::write_file(dir_ + "/upsd.users",
                          "[admin]\n  password = adm1n-pw\n  actions = SET FSD\n"
                          "  upsmon primary\n[follower]\n  password = f0llow-pw\n"
                          "  upsmon secondary\n");
    host_test::write_file(dir_ + "/nut.conf", "MODE=netserver\n");
    for (const char* f : {"ups.conf", "upsd.conf", "upsd.users", "nut.conf", "fake.dev"})
      ::chmod((dir_ + "/" + f).c_str(), 0600);
    std::vector<std::string> user;
    if (::geteuid() == 0)
      user = {"-u", "root"};
    std::vector<std::string> driver{kDummyUps, "-a", "fake", "-F"};
    driver.insert(driver.end(), user.begin(), user.end());
    driver_ = std::make_unique<Process>(driver, environment(), dir_);
    wait_until([&] { return !socket_files().empty(); }, 10);
    start_upsd();
  }
  ~NutServer() {
    upsd_.reset();
    driver_.reset();
  }

  int port() const { return port_; }
  std::string address() const { return "fake@127.0.0.1:" + std::to_string(port_); }

  void start_upsd() {
    std::vector<std::string> argv{kUpsd, "-F"};
    if (::geteuid() == 0)
      argv.insert(argv.end(), {"-u", "root"});
    upsd_ = std::make_unique<Process>(argv, environment(), dir_);
    ASSERT_TRUE(wait_until([&] { return upsc("ups.status") == "OL"; }, 15)) << upsd_->err();
  }
  void stop_upsd() { upsd_.reset(); }

  /// Sets ups.status as a driver would report it ("OB", "OB LB", "OL").
  void set_status(const std::string& status) const {
    host_test::Run r = host_test::run({kUpsrw, "-s", "ups.status=" + status, "-u", "admin", "-p",
                                       "adm1n-pw", "-w", address()},
                                      {}, "", 10);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_TRUE(wait_until([&] { return upsc("ups.status") == status; }, 10)) << upsc("ups.status");
  }
  /// One variable, without its line end ("" when it cannot be read).
  std::string upsc(const std::string& variable) const {
    host_test::Run r = host_test::run({kUpsc, address(), variable}, {}, "", 10);
    std::string value = r.out;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  std::vector<std::string> environment() const {
    return {"NUT_CONFPATH=" + dir_, "NUT_STATEPATH=" + dir_ + "/state",
            "NUT_ALTPIDPATH=" + dir_ + "/state"};
  }
  const std::string& dir() const { return dir_; }

 private:
  std::vector<std::string> socket_files() const {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir_ + "/state"))
      if (e.is_socket())
        found.push_back(e.path());
    return found;
  }

  std::string dir_;
  int port_;
  std::unique_ptr<Process> driver_;
  std::unique_ptr<Process> upsd_;
};

/// A machine with the monitor's settings: its own fake serial port (or none), an inbox that
/// keeps the light blinking, and the record of its lines and power calls.
struct Machine {
  TempDir root;
  std::string windows = root / "windows";
  std::string work = root / "work";
  std::string cts = root / "cts";
  std::string events = root / "events";
  std::string machine_root = root / "machine";

  Machine() {
    std::filesystem::create_directories(windows);
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(machine_root + "/run");
    ::chmod(root.path().c_str(), 0755);
    host_test::write_file(work + "/inbox.dat", "a message\n");
  }
  /// VANTREL.INI with the [upsmon] (and [upsd]) sections given, private to its owner.
  void settings(int shutdown_minutes, const std::string& upsmon, const std::string& upsd = "",
                mode_t mode = 0600) const {
    std::string path = windows + "/VANTREL.INI";
    host_test::write_file(path, "[vantrel]\r\nComport=1\r\nWindowsIO=1\r\nDirectory=" + work +
                                    "\r\nMessageFunction=1\r\nUPSFunction=1\r\nUPSShutdowntime=" +
                                    std::to_string(shutdown_minutes) + "\r\nInbox=" + work +
                                    "/inbox.dat\r\nInboxMin=1\r\n[upsmon]\r\n" + upsmon +
                                    "[upsd]\r\n" + upsd);
    ::chmod(path.c_str(), mode);
  }
  std::string log() const { return read_file(work + "/VANTREL.LOG"); }
  std::string lines() const { return host_test::exists(events) ? read_file(events) : ""; }
  Process start(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> env = host_test::missing_ports();
    env.push_back("VANTREL_WINDIR=" + windows);
    env.push_back("VANTREL_FAKE_CTS=" + cts);
    env.push_back("VANTREL_FAKE_SPEED=" + std::to_string(kSpeed));
    env.push_back("VANTREL_TEST_EVENTS=" + events);
    env.push_back("VANTREL_TEST_ROOT=" + machine_root);
    env.push_back("DISPLAY=");
    env.insert(env.end(), more.begin(), more.end());
    return Process({MONITOR_ON_FAKE_PORT, "--headless"}, env, work);
  }
  bool logged(const std::string& part, double seconds) const {
    return wait_until([&] { return log().find(part) != std::string::npos; }, seconds);
  }
  bool powered_off() const { return lines().find("power-off") != std::string::npos; }
  bool torvi_record() const { return host_test::exists(machine_root + "/run/vantrel/ups-shutdown"); }
};

std::string secondary_of(const NutServer& nut, int poll = 1, int dead = 3) {
  return "Monitor=" + nut.address() + "\r\nUser=follower\r\nPassword=f0llow-pw\r\nPollSeconds=" +
         std::to_string(poll) + "\r\nDeadSeconds=" + std::to_string(dead) + "\r\n";
}

/// Debian's upsd over dummy-ups in a folder of its own, and a machine that follows it as a
/// secondary.
struct FollowedUpsd {
  TempDir dir;
  NutServer nut{dir.path()};
  Machine m;
  FollowedUpsd(int shutdown_minutes, int poll, int dead, const std::string& upsd = "") {
    m.settings(shutdown_minutes, secondary_of(nut, poll, dead), upsd);
  }
};

std::string served(int port, const std::string& variable) {
  host_test::Run r =
      host_test::run({kUpsc, "vantrel@127.0.0.1:" + std::to_string(port), variable}, {}, "", 10);
  std::string value = r.out;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

// Also serving its own secondaries (a chain): what it serves is the followed state as the
// watch has counted it.
TEST(FollowingUpsd, OnBatteryAndBackAreThePowerWatchsOwnSamplesAndLinesAndWhatItServes) {
  NEED(kUpsd);
  NEED(kDummyUps);
  FollowedUpsd f(60, 1, 3, "Serve=1\r\nPort=0\r\n");
  NutServer& nut = f.nut;
  Machine& m = f.m;
  Process p = m.start({"VANTREL_COM1=none"});
  int port = served_port(p);
  ASSERT_GT(port, 0) << p.err();
  ASSERT_TRUE(wait_until([&] { return p.err().find("following UPS fake@") != std::string::npos; },
                         10))
      << p.err();
  ASSERT_TRUE(m.logged("*** System booted", 10));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(m.log().find("Power failed"), std::string::npos) << m.log();
  EXPECT_EQ(served(port, "ups.status"), "OL");
  EXPECT_EQ(served(port, "vantrel.serial.device"), "none");

  nut.set_status("OB");
  auto began = Clock::now();
  ASSERT_TRUE(m.logged("Power failed on", 15)) << m.log() << p.err();
  // Not at the first failed sample: the third comes two sample periods after it, less what a
  // late first tick (a loaded machine) takes off, and a blinking light's ticks are credited a
  // tenth more than they last; one period is what no earlier sample could reach.
  double took = std::chrono::duration<double>(Clock::now() - began).count();
  EXPECT_GE(took, 15.0 / 1.1 / kSpeed) << took;
  EXPECT_EQ(served(port, "ups.status"), "OB");
  nut.set_status("OL");
  ASSERT_TRUE(m.logged("Power restored and stable by", 20)) << m.log();
  EXPECT_EQ(served(port, "ups.status"), "OL");
  EXPECT_EQ(m.log().find("Preparing for system shutdown"), std::string::npos) << m.log();
  EXPECT_EQ(m.log().find("Lost contact"), std::string::npos) << m.log();
  EXPECT_EQ(p.err().find("f0llow-pw"), std::string::npos);
  EXPECT_EQ(m.log().find("f0llow-pw"), std::string::npos);
}

/// What makes a followed UPS critical, and the line that says so before the shutdown's own.
TEST(FollowingUpsd, ACriticalUpsBeginsTheShutdownAtOnceWithOneLineSayingWhy) {
  NEED(kUpsd);
  NEED(kDummyUps);
  // What a machine running the whole suite at once may add to a poll's turn: a wait for
  // DeadSeconds or the retry delay would still show.
  constexpr double kLoadedMachineSlack = 2.0;
  struct Row {
    const char* name;
    std::function<void(NutServer&)> make_critical;
    const char* line;
    double within;  ///< seconds from the cause to the line, at most, on an idle machine
  } rows[] = {
      {"forced shutdown", [](NutServer& n) { n.set_status("OB FSD"); },
       "Forced shutdown requested by the UPS server on ", 1 + 1.5 + 1},
      {"low battery", [](NutServer& n) { n.set_status("OB LB"); }, "Battery low on ", 1 + 1.5 + 1},
      {"server gone while on battery",
       [](NutServer& n) {
         n.set_status("OB");
         // Seen on battery by a poll of the follower's before the server goes.
         std::this_thread::sleep_for(std::chrono::seconds(2));
         n.stop_upsd();
       },
       "Lost contact with the UPS while on battery on ", 2 + 3 + 1.5 + 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FollowedUpsd f(60, 1, 3);
    NutServer& nut = f.nut;
    Machine& m = f.m;
    Process p = m.start();
    ASSERT_TRUE(m.logged("*** System booted", 10));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    auto began = Clock::now();
    r.make_critical(nut);
    ASSERT_TRUE(m.logged(r.line, 20)) << m.log() << p.err();
    double took = std::chrono::duration<double>(Clock::now() - began).count();
    EXPECT_LE(took, r.within + kLoadedMachineSlack) << m.log();
    ASSERT_TRUE(m.logged("Preparing for system shutdown", 10)) << m.log();
    std::string log = m.log();
    EXPECT_EQ(count_of(log, r.line), 1) << log;
    EXPECT_LT(log.find(r.line), log.find("Preparing for system shutdown")) << log;
    // The secondary leaves the system without switching any supply off.
    ASSERT_TRUE(wait_until([&] { return m.powered_off(); }, 30)) << m.lines() << p.err();
    EXPECT_FALSE(m.torvi_record());
  }
}

TEST(FollowingUpsd, OnBatteryKeptRunsTheShutdownAfterItsMinutesAsForASerialUps) {
  NEED(kUpsd);
  NEED(kDummyUps);
  FollowedUpsd f(1, 1, 15);
  NutServer& nut = f.nut;
  Machine& m = f.m;
  Process p = m.start();
  ASSERT_TRUE(m.logged("*** System booted", 10));
  nut.set_status("OB");
  ASSERT_TRUE(m.logged("Power failed on", 15)) << m.log();
  auto failed = Clock::now();
  ASSERT_TRUE(m.logged("Preparing for system shutdown", 30)) << m.log();
  // A minute on battery counted in the watch's own samples of 15 s each.
  double took = std::chrono::duration<double>(Clock::now() - failed).count();
  EXPECT_GE(took, 3 * 15.0 / 1.1 / kSpeed) << took;
  std::string log = m.log();
  for (const char* critical : {"Forced shutdown", "Battery low", "Lost contact"})
    EXPECT_EQ(log.find(critical), std::string::npos) << log;
}

TEST(FollowingUpsd, ContactLostAndBackWhileOnMainsIsSaidOnceEachAndTheMonitorRunsOn) {
  NEED(kUpsd);
  NEED(kDummyUps);
  FollowedUpsd f(1, 1, 3);
  NutServer& nut = f.nut;
  Machine& m = f.m;
  Process p = m.start();
  ASSERT_TRUE(m.logged("*** System booted", 10));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  nut.stop_upsd();
  ASSERT_TRUE(m.logged("Lost contact with UPS " + nut.address() + ": ", 10)) << m.log();
  // Several tries later (1, 2, 4 s apart), still said once, and nothing critical.
  std::this_thread::sleep_for(std::chrono::seconds(8));
  nut.start_upsd();
  ASSERT_TRUE(m.logged("Contact with UPS " + nut.address() + " is back", 15)) << m.log();
  std::string log = m.log();
  EXPECT_EQ(count_of(log, "Lost contact"), 1) << log;
  EXPECT_EQ(count_of(log, "is back"), 1) << log;
  EXPECT_EQ(log.find("Preparing for system shutdown"), std::string::npos) << log;
  EXPECT_EQ(log.find("Power failed"), std::string::npos) << log;
  EXPECT_FALSE(p.ended(0));
}

TEST(FollowingUpsdAsPrimary, FsdAtStageOneTheWaitForTheSecondaryAndThePowerDownFlagAtTheEnd) {
  NEED(kUpsd);
  NEED(kDummyUps);
  NEED(kUpsmon);
  TempDir dir;
  NutServer nut(dir.path());
  Machine m;
  std::string flag = m.root / "killpower";
  host_test::write_file(m.root / "elsewhere", "kept\n");
  ::symlink((m.root / "elsewhere").c_str(), flag.c_str());  // never written through
  m.settings(0,
             "Monitor=" + nut.address() +
                 "\r\nUser=admin\r\nPassword=adm1n-pw\r\nRole=primary\r\nPollSeconds=1\r\n"
                 "DeadSeconds=5\r\nLogoutWait=30\r\nPowerDownFlag=" + flag + "\r\n");
  host_test::NutSecondary secondary(dir.path() + "/upsmon", nut.address(), "follower", "f0llow-pw");
  ASSERT_TRUE(wait_until(
      [&] { return nut.upsc("ups.status") == "OL" && secondary.output().find("Logged into UPS") != std::string::npos; },
      20))
      << secondary.output();
  Process p = m.start({"VANTREL_COM1=none"});
  ASSERT_TRUE(m.logged("*** System booted", 10)) << p.err();
  ASSERT_TRUE(wait_until([&] { return p.err().find("as primary") != std::string::npos; }, 10));
  // Held still while the primary's shutdown runs to its end, so that it finds it logged in.
  secondary.process().signal(SIGSTOP);
  nut.set_status("OB");
  // UPSShutdowntime=0: the shutdown begins at the third failed sample, and FSD with it.
  ASSERT_TRUE(wait_until([&] { return nut.upsc("ups.status").find("FSD") != std::string::npos; },
                         20))
      << m.log() << p.err();
  EXPECT_TRUE(m.logged("Preparing for system shutdown", 5)) << m.log();
  ASSERT_TRUE(m.logged("Killing Windows", 20))
      << m.log();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_FALSE(m.powered_off()) << "left before the secondary logged out";
  EXPECT_FALSE(host_test::exists(flag) && read_file(flag) != "kept\n");
  secondary.process().signal(SIGCONT);
  EXPECT_TRUE(wait_until([&] { return secondary.shut_down(); }, 30)) << secondary.output();
  ASSERT_TRUE(wait_until([&] { return m.powered_off(); }, 40)) << p.err() << m.log();
  EXPECT_NE(p.err().find("the other clients of UPS " + nut.address() + " logged out after"),
            std::string::npos)
      << p.err();
  EXPECT_EQ(m.log().find("still logged in"), std::string::npos) << m.log();
  // A fresh file in place of the link, with what NUT's shutdown hook looks for.
  struct stat st {};
  ASSERT_EQ(::lstat(flag.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(read_file(m.root / "elsewhere"), "kept\n");
  EXPECT_FALSE(m.torvi_record());
  // NUT's own shutdown hook accepts the flag: upsmon -K, in a /run/nut of its own so that it
  // meets no other upsmon of the machine (as root; otherwise it cannot be kept apart).
  if (::geteuid() == 0 && ::access("/usr/bin/unshare", X_OK) == 0 &&
      std::filesystem::is_directory("/run/nut")) {
    std::filesystem::create_directories(dir.path() + "/k");
    host_test::write_file(dir.path() + "/k/upsmon.conf", "POWERDOWNFLAG " + flag + "\n");
    ::chmod((dir.path() + "/k/upsmon.conf").c_str(), 0600);
    host_test::Run k = host_test::run(
        {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
         "mount -t tmpfs tmpfs /run/nut && exec " + std::string(kUpsmon) + " -K"},
        {"NUT_CONFPATH=" + dir.path() + "/k"}, "", 10);
    EXPECT_EQ(k.status, 0) << k.out << k.err;
  }
  EXPECT_EQ(p.err().find("adm1n-pw"), std::string::npos);
}

TEST(FollowingVantrel, TheSecondaryShutsDownWhenThePrimarysShutdownBeginsAndLogsOutBeforeItLeaves) {
  Machine primary;
  primary.settings(0, "", "Serve=1\r\nPort=0\r\nLogoutWait=60\r\n");
  host_test::write_file(primary.windows + "/VANTREL.USR", "[users]\nfollower=f0llow-pw\n");
  ::chmod((primary.windows + "/VANTREL.USR").c_str(), 0600);
  Process p = primary.start();
  int port = served_port(p);
  ASSERT_GT(port, 0) << p.err();

  Machine secondary;
  secondary.settings(60, "Monitor=vantrel@127.0.0.1:" + std::to_string(port) +
                             "\r\nUser=follower\r\nPassword=f0llow-pw\r\nPollSeconds=1\r\n"
                             "DeadSeconds=3\r\n");
  Process s = secondary.start({"VANTREL_COM1=none"});
  ASSERT_TRUE(secondary.logged("*** System booted", 10));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  host_test::write_file(primary.cts, "");  // the primary's UPS on battery
  ASSERT_TRUE(primary.logged("Preparing for system shutdown", 20)) << primary.log();
  // Its next poll sees FSD; how soon that is on an idle machine is bench/follow's figure, so a
  // loaded machine only bounds it here.
  ASSERT_TRUE(secondary.logged("Forced shutdown requested by the UPS server on ", 10))
      << secondary.log() << s.err();
  ASSERT_TRUE(wait_until([&] { return secondary.powered_off(); }, 30)) << s.err();
  ASSERT_TRUE(wait_until([&] { return primary.powered_off(); }, 60)) << p.err();
  EXPECT_NE(p.err().find("UPS clients logged out after"), std::string::npos) << p.err();
  EXPECT_EQ(primary.log().find("still logged in"), std::string::npos) << primary.log();
  EXPECT_FALSE(secondary.torvi_record());
  EXPECT_TRUE(primary.torvi_record());
  EXPECT_EQ(secondary.log().find("Lost contact"), std::string::npos) << secondary.log();
}

/// A server of the test's own on 127.0.0.1 that answers every connection as `serve` does, in a
/// forked process ended by its id.
class HostileServer {
 public:
  explicit HostileServer(std::function<void(int)> serve) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::listen(listen_fd_, 8);
    socklen_t size = sizeof at;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&at), &size);
    port_ = ntohs(at.sin_port);
    int fd = listen_fd_;
    process_ = std::make_unique<Process>(Process::fork_running([fd, serve] {
      ::signal(SIGPIPE, SIG_IGN);
      for (;;) {
        int client = ::accept(fd, nullptr, nullptr);
        if (client < 0)
          continue;
        serve(client);
        ::close(client);
      }
      return 0;
    }));
    ::close(listen_fd_);
  }
  int port() const { return port_; }

 private:
  int listen_fd_ = -1;
  int port_ = 0;
  std::unique_ptr<Process> process_;
};

/// Reads what the client sends until its first line end (or until it goes).
void read_line(int client) {
  char c;
  while (::recv(client, &c, 1, 0) == 1 && c != '\n') {
  }
}

TEST(FollowingBadServers, EachIsSaidClearlyAndTheLightKeepsItsCadence) {
  NEED(kUpsd);
  NEED(kDummyUps);
  TempDir dir;
  NutServer nut(dir.path());
  HostileServer garbage([](int c) {
    read_line(c);
    ::send(c, "\x16\x03\x01 hello\n", 10, MSG_NOSIGNAL);
    ::sleep(1);
  });
  HostileServer endless([](int c) {
    read_line(c);
    std::string mb(1 << 20, 'x');
    ::send(c, mb.data(), mb.size(), MSG_NOSIGNAL);
    ::sleep(1);
  });
  HostileServer silent([](int c) {
    read_line(c);
    ::sleep(30);
  });
  HostileServer slow([](int c) {
    read_line(c);
    for (char ch : std::string("OK and so on")) {
      ::send(c, &ch, 1, MSG_NOSIGNAL);
      ::sleep(1);
    }
  });
  int nobody = host_test::free_port();
  auto login = [](const std::string& ups, int port, const char* password) {
    return "Monitor=" + ups + "@127.0.0.1:" + std::to_string(port) +
           "\r\nUser=follower\r\nPassword=" + password + "\r\nPollSeconds=1\r\nDeadSeconds=3\r\n";
  };
  struct Row {
    std::string name;
    std::string upsmon;
    const char* said;
  } rows[] = {
      {"unreachable", login("fake", nobody, "pw"), "Connection refused"},
      {"wrong password", login("fake", nut.port(), "wrong"), "wrong user or password"},
      {"unknown UPS", login("nosuch", nut.port(), "f0llow-pw"), "has no UPS named nosuch"},
      {"garbage", login("fake", garbage.port(), "pw"), "the server's reply makes no sense"},
      {"1 MB line", login("fake", endless.port(), "pw"), "a line longer than 512 bytes"},
      {"never answering", login("fake", silent.port(), "pw"), "did not answer within 5 s"},
      {"slow bytes", login("fake", slow.port(), "pw"), "did not answer within 5 s"},
      {"no TLS with ForceTLS=1", login("fake", nut.port(), "f0llow-pw") + "ForceTLS=1\r\n",
       "the server has no TLS (ERR FEATURE-NOT-CONFIGURED), and ForceTLS=1 refuses a server "
       "without it"},
  };
  // All at once: each monitor on a machine of its own.
  std::vector<std::unique_ptr<Machine>> machines;
  std::vector<Process> monitors;
  for (const Row& r : rows) {
    machines.push_back(std::make_unique<Machine>());
    machines.back()->settings(60, r.upsmon);
    monitors.push_back(machines.back()->start());
  }
  for (auto& m : machines) ASSERT_TRUE(m->logged("*** System booted", 10));
  std::vector<size_t> before;
  for (auto& m : machines) before.push_back(m->lines().size());
  auto began = Clock::now();
  for (size_t i = 0; i < machines.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_TRUE(machines[i]->logged(rows[i].said, 12)) << machines[i]->log() << monitors[i].err();
  }
  double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  for (size_t i = 0; i < machines.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    std::string log = machines[i]->log();
    EXPECT_EQ(count_of(log, "Lost contact"), 1) << log;
    EXPECT_EQ(log.find("Preparing for system shutdown"), std::string::npos) << log;
    EXPECT_EQ(log.find("pw"), std::string::npos);
    // The light blinks for the inbox at a tick every tenth of a second: at least half of its
    // changes came while the server misbehaved.
    std::string lines = machines[i]->lines().substr(before[i]);
    int changes = count_of(lines, " RTS");
    EXPECT_GE(changes, static_cast<int>(seconds * 10 / 2)) << changes << " in " << seconds << " s";
    EXPECT_FALSE(monitors[i].ended(0));
  }
}

TEST(FollowSettingsRun, ABadSettingIsSaidOnStandardErrorAndTheMonitorRunsOnWithoutFollowing) {
  struct Row {
    const char* upsmon;
    mode_t mode;
    const char* said;  ///< on standard error; empty: nothing about following at all
  } rows[] = {
      {"", 0600, ""},
      {"Monitor=fake\r\n", 0600, "UPS not followed: Monitor=fake is not UPS@HOST[:PORT]"},
      {"Monitor=fake@127.0.0.1\r\nRole=boss\r\n", 0600, "UPS not followed: Role=boss"},
      {"Monitor=fake@127.0.0.1\r\nPollSeconds=0\r\n", 0600, "UPS not followed: PollSeconds=0"},
      // A name is looked up without holding the monitor up (this one from the hosts file).
      {"Monitor=fake@localhost:1\r\n", 0600, "Lost contact with UPS fake@localhost:1: Connection refused"},
      {"Monitor=fake@127.0.0.1\r\nUser=follower\r\nPassword=s3cret-pw\r\n", 0644,
       "holds a password that other users can read; make it private (chmod go-rw "},
      {"Monitor=fake@127.0.0.1\r\nUser=follower\r\nPassword=s3cret-pw\r\n", 0640,
       "(chmod go-rw "},
      {"Monitor=fake@127.0.0.1\r\n", 0644, "following UPS fake@127.0.0.1:3493 as secondary"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.upsmon);
    Machine m;
    m.settings(5, r.upsmon, "", r.mode);
    Process p = m.start();
    ASSERT_TRUE(m.logged("*** System booted", 10)) << p.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string err = p.err();
    if (*r.said) {
      EXPECT_NE(err.find(r.said), std::string::npos) << err;
    } else {
      EXPECT_EQ(err.find("UPS"), std::string::npos) << err;
    }
    bool password_shown =
        (r.mode & (S_IRGRP | S_IROTH)) != 0 && std::strstr(r.upsmon, "Password") != nullptr;
    if (password_shown) {
      EXPECT_NE(err.find("chmod go-rw " + m.windows + "/VANTREL.INI)"), std::string::npos) << err;
      EXPECT_EQ(err.find("following"), std::string::npos) << err;
    }
    EXPECT_EQ(err.find("s3cret-pw"), std::string::npos);
    EXPECT_FALSE(p.ended(0)) << err;
  }
}

TEST(FollowingUpsdAsPrimary, AClientThatStaysLoggedInIsWaitedForUpToTheBoundAndLogged) {
  NEED(kUpsd);
  NEED(kDummyUps);
  TempDir dir;
  NutServer nut(dir.path());
  RawClient stays(nut.port());
  EXPECT_EQ(stays.ask("USERNAME follower"), "OK");
  EXPECT_EQ(stays.ask("PASSWORD f0llow-pw"), "OK");
  EXPECT_EQ(stays.ask("LOGIN fake"), "OK");
  Machine m;
  m.settings(0, "Monitor=" + nut.address() +
                    "\r\nUser=admin\r\nPassword=adm1n-pw\r\nRole=primary\r\nPollSeconds=1\r\n"
                    "DeadSeconds=5\r\nLogoutWait=2\r\nPowerDownFlag=" + (m.root / "killpower") +
                    "\r\n");
  Process p = m.start();
  ASSERT_TRUE(m.logged("*** System booted", 10));
  nut.set_status("OB");
  ASSERT_TRUE(m.logged("1 other client(s) of UPS " + nut.address() +
                           " still logged in after 2 seconds of waiting",
                       40))
      << m.log() << p.err();
  ASSERT_TRUE(wait_until([&] { return m.powered_off(); }, 10)) << p.err();
  EXPECT_EQ(read_file(m.root / "killpower"), "upsmon-shutdown-file\n");
  EXPECT_EQ(stays.ask("GET VAR fake ups.status"), "VAR fake ups.status \"FSD OB\"");
}

TEST(FollowingUpsdAsPrimary, APowerOffTheSystemRefusesTakesThePowerDownFlagBack) {
  NEED(kUpsd);
  NEED(kDummyUps);
  TempDir dir;
  NutServer nut(dir.path());
  Machine m;
  std::string flag = m.root / "killpower";
  m.settings(0, "Monitor=" + nut.address() +
                    "\r\nUser=admin\r\nPassword=adm1n-pw\r\nRole=primary\r\nPollSeconds=1\r\n"
                    "DeadSeconds=5\r\nLogoutWait=0\r\nPowerDownFlag=" + flag + "\r\n");
  Process p = m.start({"VANTREL_TEST_POWER=refuse"});
  ASSERT_TRUE(m.logged("*** System booted", 10));
  nut.set_status("OB");
  ASSERT_TRUE(wait_until([&] { return p.err().find("the system refused to power off") !=
                                      std::string::npos; },
                         40))
      << p.err();
  // Left behind, the flag would have NUT switch the UPS off at the next shutdown of any kind.
  EXPECT_FALSE(host_test::exists(flag));
  EXPECT_FALSE(m.torvi_record());
}

TEST(FollowingOverTls, TheServerIsCheckedAgainstTheCaFileAndAStrangerIsRefused) {
  TempDir certificates_folder;
  host_test::Certificates certificates = host_test::make_certificates(certificates_folder.path());
  ASSERT_EQ(certificates.error, "");
  Machine primary;
  primary.settings(60, "",
                   "Serve=1\r\nPort=0\r\nCertFile=" + certificates.server_cert +
                       "\r\nKeyFile=" + certificates.server_key + "\r\n");
  host_test::write_file(primary.windows + "/VANTREL.USR", "[users]\nfollower=f0llow-pw\n");
  ::chmod((primary.windows + "/VANTREL.USR").c_str(), 0600);
  Process p = primary.start();
  int port = served_port(p);
  ASSERT_GT(port, 0) << p.err();

  struct Row {
    const char* name;
    std::string ca;
    bool follows;
  } rows[] = {
      {"the server's CA", certificates.ca, true},
      {"another CA", certificates.other_ca, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Machine secondary;
    secondary.settings(60, "Monitor=vantrel@127.0.0.1:" + std::to_string(port) +
                               "\r\nUser=follower\r\nPassword=f0llow-pw\r\nPollSeconds=1\r\n"
                               "DeadSeconds=3\r\nForceTLS=1\r\nCAFile=" + r.ca + "\r\n");
    Process s = secondary.start({"VANTREL_COM1=none"});
    ASSERT_TRUE(secondary.logged("*** System booted", 10));
    RawClient watcher(port);
    if (r.follows) {
      EXPECT_TRUE(wait_until(
          [&] { return watcher.ask("GET NUMLOGINS vantrel") == "NUMLOGINS vantrel 1"; }, 10))
          << s.err() << p.err();
      std::this_thread::sleep_for(std::chrono::seconds(2));
      EXPECT_EQ(secondary.log().find("Lost contact"), std::string::npos) << secondary.log();
    } else {
      EXPECT_TRUE(secondary.logged("Lost contact with UPS vantrel@127.0.0.1:" +
                                       std::to_string(port) + ": the TLS handshake failed",
                                   10))
          << secondary.log();
      EXPECT_EQ(watcher.ask("GET NUMLOGINS vantrel"), "NUMLOGINS vantrel 0");
    }
    s.end();
  }
}

/// An NSS database in `folder` holding the server's certificate and key as "upsd", for upsd's
/// CERTPATH and CERTIDENT. Empty when made, else why not.
std::string make_upsd_database(const std::string& folder, const host_test::Certificates& c) {
  std::filesystem::create_directories(folder);
  std::string db = "sql:" + folder;
  std::string p12 = folder + "/server.p12";
  for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
           {"/usr/bin/certutil", "-N", "-d", db, "--empty-password"},
           {"/usr/bin/openssl", "pkcs12", "-export", "-in", c.server_cert, "-inkey", c.server_key,
            "-certfile", c.ca, "-name", "upsd", "-out", p12, "-passout", "pass:p12"},
           {"/usr/bin/pk12util", "-i", p12, "-d", db, "-W", "p12", "-K", ""}}) {
    host_test::Run r = host_test::run(step, {}, "", 30);
    if (r.status != 0)
      return step[0] + ": " + r.out + r.err;
  }
  return "";
}

TEST(FollowingOverTls, DebiansUpsdWithACertificateIsFollowedOverTls) {
  NEED(kUpsd);
  NEED(kDummyUps);
  NEED("/usr/bin/pk12util");
  TempDir dir;
  host_test::Certificates certificates = host_test::make_certificates(dir.path());
  ASSERT_EQ(certificates.error, "");
  ASSERT_EQ(make_upsd_database(dir / "nss", certificates), "");
  TempDir nut_dir;
  NutServer nut(nut_dir.path(), "CERTPATH " + (dir / "nss") + "\nCERTIDENT \"upsd\" \"\"\n");
  Machine m;
  m.settings(60, secondary_of(nut) + "ForceTLS=1\r\nCAFile=" + certificates.ca + "\r\n");
  Process p = m.start({"VANTREL_COM1=none"});
  ASSERT_TRUE(m.logged("*** System booted", 10));
  nut.set_status("OB");
  EXPECT_TRUE(m.logged("Power failed on", 15)) << m.log() << p.err();
  EXPECT_EQ(m.log().find("Lost contact"), std::string::npos) << m.log();
}

}  // namespace
