// The monitor's UPS server with Debian's own clients: upsc reading the variables while the
// fake UPS goes on battery, a stock upsmon secondary that shuts down on the forced shutdown
// and is waited for before the system is left, and the server's settings. Everything runs on
// 127.0.0.1, the monitor on its fake serial port with its timers sped up.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/host/host_test_util.h"
#include "tests/host/nut_peers.h"
#include "tests/host/test_certificates.h"
#include "tests/host/ups_client.h"

namespace {

using host_test::Process;
using host_test::read_file;
using host_test::TempDir;
using ups_test::RawClient;
using ups_test::served_port;
using ups_test::wait_until;
using Clock = std::chrono::steady_clock;

constexpr const char* kUpsc = "/usr/bin/upsc";
using host_test::kNutUpsmon;

/// A machine with the monitor's settings, its users file and the fake UPS's CTS file.
struct Machine {
  TempDir root;
  std::string windows = root / "windows";
  std::string work = root / "work";
  std::string cts = root / "cts";
  std::string events = root / "events";

  Machine() {
    std::filesystem::create_directories(windows);
    std::filesystem::create_directories(work);
    // The test's own user may be another than the upsmon secondary's: both reach the folder.
    ::chmod(root.path().c_str(), 0755);
  }
  void settings(int shutdown_minutes, const std::string& upsd) const {
    host_test::write_file(windows + "/VANTREL.INI",
                          "[vantrel]\r\nComport=1\r\nWindowsIO=1\r\nDirectory=" + work +
                              "\r\nMessageFunction=1\r\nUPSFunction=1\r\nUPSShutdowntime=" +
                              std::to_string(shutdown_minutes) + "\r\n[upsd]\r\n" + upsd);
  }
  void users(const std::string& text, mode_t mode) const {
    std::string path = windows + "/VANTREL.USR";
    host_test::write_file(path, text);
    ::chmod(path.c_str(), mode);
  }
  std::string log() const { return read_file(work + "/VANTREL.LOG"); }
  /// The monitor with its timers `speed` times faster; with `descriptors`, it may have no more
  /// open than that, and its serial line changes are written to `events`.
  /// `program` is the monitor's program file.
  Process start(int speed, int descriptors = 0,
                const std::string& program = MONITOR_ON_FAKE_PORT) const {
    std::vector<std::string> env = host_test::missing_ports();
    env.push_back("VANTREL_WINDIR=" + windows);
    env.push_back("VANTREL_FAKE_CTS=" + cts);
    env.push_back("VANTREL_FAKE_SPEED=" + std::to_string(speed));
    env.push_back("VANTREL_TEST_EVENTS=" + events);
    env.push_back("DISPLAY=");
    if (descriptors == 0)
      return Process({program, "--headless"}, env, work);
    return Process({"/bin/sh", "-c",
                    "ulimit -n " + std::to_string(descriptors) + " && exec \"$0\" --headless",
                    program},
                   env, work);
  }
  /// How many times the light's line (RTS) has changed.
  int light_changes() const {
    std::string text = read_file(events);
    int n = 0;
    for (size_t at = 0; (at = text.find(" RTS", at)) != std::string::npos; at += 4) ++n;
    return n;
  }
  void on_battery() const { host_test::write_file(cts, ""); }
};

/// A client of our own on the protocol, one request line at a time.
std::string upsc(int port, const std::string& variable = "") {
  std::vector<std::string> argv{kUpsc, "vantrel@127.0.0.1:" + std::to_string(port)};
  if (!variable.empty())
    argv.push_back(variable);
  host_test::Run r = host_test::run(argv, {}, "", 10);
  return r.out;
}

#define NEED(program)               \
  if (::access(program, X_OK) != 0) \
  GTEST_SKIP() << program << " is not installed (Debian's nut-client package)"

TEST(UpsdWithUpsc, TheVariablesAndTheStatusFromOnLineToOnBatteryToForcedShutdown) {
  NEED(kUpsc);
  Machine m;
  m.settings(1, "Serve=1\r\nPort=0\r\n");
  Process p = m.start(10);
  int port = served_port(p);
  ASSERT_GT(port, 0) << p.err();

  std::string all = upsc(port);
  for (const char* line :
       {"device.type: ups\n", "device.model: BackUPS 400\n", "ups.model: BackUPS 400\n",
        "driver.name: vantrel\n", "ups.status: OL\n", "vantrel.shutdown.seconds: 60\n",
        "vantrel.battery.seconds: 0\n", "vantrel.serial.port: COM1\n",
        "vantrel.serial.device: /dev/vantrel-fake/ttyCOM1\n", "vantrel.messages.waiting: 0\n"})
    EXPECT_NE(all.find(line), std::string::npos) << line << all;
  EXPECT_NE(all.find("vantrel.light: "), std::string::npos) << all;

  // Two hostile clients stay connected all along: one that sends half a request, one that
  // asks without reading. The monitor's ticks go on regardless, or the status never moves.
  RawClient half(port);
  half.send_text("GET VAR vantrel");
  RawClient greedy(port);
  for (int i = 0; i < 200; ++i) greedy.send_text("LIST VAR vantrel\n");

  m.on_battery();
  std::vector<std::string> seen;
  wait_until(
      [&] {
        std::string status = upsc(port, "ups.status");
        while (!status.empty() && status.back() == '\n') status.pop_back();
        if (!status.empty() && (seen.empty() || seen.back() != status))
          seen.push_back(status);
        return status == "OB FSD";
      },
      60);
  EXPECT_EQ(seen, (std::vector<std::string>{"OL", "OB", "OB FSD"}));
  EXPECT_NE(m.log().find("Power failed on"), std::string::npos) << m.log();
  std::string during = upsc(port);
  EXPECT_NE(during.find("vantrel.battery.seconds: 60\n"), std::string::npos) << during;
}

TEST(UpsdWithUpsmon, ASecondaryShutsDownOnTheForcedShutdownAndThePrimaryWaitsForItsLogout) {
  NEED(kNutUpsmon);
  Machine m;
  m.settings(0, "Serve=1\r\nPort=0\r\nLogoutWait=60\r\n");
  m.users("[users]\nfollower=n0t-in-the-log\n", 0600);
  Process p = m.start(100);
  int port = served_port(p);
  ASSERT_GT(port, 0) << p.err();
  host_test::NutSecondary secondary(m.root / "upsmon", "vantrel@127.0.0.1:" + std::to_string(port),
                                    "follower", "n0t-in-the-log");
  RawClient watcher(port);
  ASSERT_TRUE(
      wait_until([&] { return watcher.ask("GET NUMLOGINS vantrel") == "NUMLOGINS vantrel 1"; }, 20))
      << secondary.output();
  EXPECT_EQ(watcher.ask("LIST CLIENT vantrel"), "BEGIN LIST CLIENT vantrel");
  EXPECT_EQ(watcher.line(), "CLIENT vantrel 127.0.0.1");
  EXPECT_EQ(watcher.line(), "END LIST CLIENT vantrel");

  // Held still while the shutdown runs to its last stage, so that the primary finds it
  // logged in there; let go once the primary waits.
  secondary.process().signal(SIGSTOP);
  m.on_battery();
  ASSERT_TRUE(wait_until(
      [&] { return p.err().find("waiting up to 60 s for 1 UPS client(s)") != std::string::npos; },
      30))
      << p.err();
  EXPECT_FALSE(secondary.shut_down());
  EXPECT_EQ(watcher.ask("GET VAR vantrel ups.status"), "VAR vantrel ups.status \"OB FSD\"");
  EXPECT_EQ(watcher.ask("GET VAR vantrel vantrel.shutdown.stage"),
            "VAR vantrel vantrel.shutdown.stage \"4\"");
  secondary.process().signal(SIGCONT);

  EXPECT_TRUE(wait_until([&] { return secondary.shut_down(); }, 30)) << secondary.output();
  EXPECT_TRUE(wait_until(
      [&] { return p.err().find("UPS clients logged out after") != std::string::npos; }, 30))
      << p.err();
  EXPECT_NE(secondary.output().find("forced shutdown in progress"), std::string::npos)
      << secondary.output();
  EXPECT_EQ(m.log().find("still logged in"), std::string::npos) << m.log();
  EXPECT_EQ(p.err().find("n0t-in-the-log"), std::string::npos);
  EXPECT_EQ(m.log().find("n0t-in-the-log"), std::string::npos);
  secondary.process().end();
}

TEST(UpsdWait, ASecondaryThatStaysLoggedInIsWaitedForUpToTheBoundAndLogged) {
  Machine m;
  m.settings(0, "Serve=1\r\nPort=0\r\nLogoutWait=2\r\n");
  m.users("[users]\nfollower=pw\n", 0600);
  Process p = m.start(100);
  int port = served_port(p);
  ASSERT_GT(port, 0) << p.err();
  RawClient stays(port);
  EXPECT_EQ(stays.ask("USERNAME follower"), "OK");
  EXPECT_EQ(stays.ask("PASSWORD pw"), "OK");
  EXPECT_EQ(stays.ask("LOGIN vantrel"), "OK");
  m.on_battery();
  ASSERT_TRUE(
      wait_until([&] { return p.err().find("waiting up to 2 s") != std::string::npos; }, 30))
      << p.err();
  // Served while it waits.
  EXPECT_EQ(stays.ask("GET VAR vantrel ups.status"), "VAR vantrel ups.status \"OB FSD\"");
  EXPECT_TRUE(wait_until(
      [&] {
        return m.log().find("1 UPS client(s) still logged in after 2 seconds of waiting\r\n") !=
               std::string::npos;
      },
      20))
      << m.log();
}

TEST(UpsdSettings, OffUnlessServedAndNeverWithAUsersFileEveryoneCanRead) {
  struct Row {
    const char* upsd;
    mode_t users_mode;
    const char* report;  ///< on standard error; empty: no server line at all
  } rows[] = {
      {"", 0600, ""},
      {"Serve=0\r\nPort=0\r\n", 0600, ""},
      {"Serve=1\r\nPort=0\r\n", 0644, "UPS server not started: the users file "},
      {"Serve=1\r\nPort=0\r\n", 0640, "UPS server: vantrel on 127.0.0.1 port "},
      {"Serve=1\r\nPort=0\r\nName=two words\r\n", 0600, "Name must be one word"},
      {"Serve=1\r\nPort=0\r\nAddress=localhost\r\n", 0600, "not a numeric address"},
  };
  for (const Row& r : rows) {
    Machine m;
    m.settings(5, r.upsd);
    m.users("[users]\nfollower=s3cret-pw\n", r.users_mode);
    Process p = m.start(10);
    ASSERT_TRUE(
        wait_until([&] { return m.log().find("*** System booted") != std::string::npos; }, 15));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string err = p.err();
    if (*r.report) {
      EXPECT_NE(err.find(r.report), std::string::npos) << r.upsd << err;
    } else {
      EXPECT_EQ(err.find("UPS server"), std::string::npos) << r.upsd << err;
    }
    if (r.users_mode & S_IROTH) {
      EXPECT_NE(err.find("can be read by everyone"), std::string::npos) << err;
    }
    EXPECT_EQ(err.find("s3cret-pw"), std::string::npos);
  }
}

/// The monitor's standard error once it has started with `upsd` as its [upsd] section.
std::string start_report(const Machine& m, const std::string& upsd) {
  m.settings(5, upsd);
  Process p = m.start(10);
  wait_until([&] { return m.log().find("*** System booted") != std::string::npos; }, 15);
  wait_until([&] { return p.err().find("UPS server") != std::string::npos; }, 2);
  return p.err();
}

TEST(UpsdSettings, TheUsersAndKeyFilesMustBeThisUsersOwnAndPrivateAndTheTlsFilesGoTogether) {
  host_test::TempDir cert_folder;
  host_test::Certificates c = host_test::make_certificates(cert_folder.path());
  ASSERT_EQ(c.error, "");
  std::string tls = "Serve=1\r\nPort=0\r\nCertFile=" + c.server_cert + "\r\nKeyFile=";
  struct Row {
    const char* what;
    std::string upsd;
    std::function<void(const Machine&)> prepare;
    const char* report;
  } rows[] = {
      {"users file through a link", "Serve=1\r\nPort=0\r\n",
       [](const Machine& m) {
         std::string real = m.root / "elsewhere.usr";
         host_test::write_file(real, "[users]\nfollower=s3cret-pw\n");
         ::chmod(real.c_str(), 0600);
         std::filesystem::remove(m.windows + "/VANTREL.USR");
         std::filesystem::create_symlink(real, m.windows + "/VANTREL.USR");
       },
       "UPS server not started: the users file "},
      {"users file of another user", "Serve=1\r\nPort=0\r\n",
       [](const Machine& m) {
         const passwd* nobody = ::getpwnam("nobody");
         if (::geteuid() == 0 && nobody)
           [[maybe_unused]] int r = ::chown((m.windows + "/VANTREL.USR").c_str(), nobody->pw_uid,
                                            nobody->pw_gid);
       },
       ::geteuid() == 0 ? "belongs to another user" : "UPS server: vantrel on"},
      {"a certificate without its key", "Serve=1\r\nPort=0\r\nCertFile=" + c.server_cert + "\r\n",
       nullptr, "UPS server not started: CertFile and KeyFile are needed together"},
      {"a key everyone can read", tls + c.server_key + "\r\n",
       [&c](const Machine&) { ::chmod(c.server_key.c_str(), 0644); },
       "UPS server not started: the key file "},
      {"another certificate's key", tls + c.other_server_key + "\r\n", nullptr,
       "is not the certificate's key"},
      {"TLS", tls + c.server_key + "\r\n", nullptr, " 1 user(s), TLS\n"},
      {"TLS asking for certificates", tls + c.server_key + "\r\nCAFile=" + c.ca + "\r\n", nullptr,
       "1 user(s), TLS with client certificates\n"},
  };
  for (const Row& r : rows) {
    Machine m;
    m.users("[users]\nfollower=s3cret-pw\n", 0600);
    ::chmod(c.server_key.c_str(), 0600);
    if (r.prepare)
      r.prepare(m);
    std::string err = start_report(m, r.upsd);
    EXPECT_NE(err.find(r.report), std::string::npos) << r.what << ": " << err;
    EXPECT_EQ(err.find("s3cret-pw"), std::string::npos);
  }
}

// OpenSSL is the module vantrel-tls.so, loaded at the first TLS context: the monitor copied into
// a tree of its own, with the module in lib/vantrel/ as installed or without it.
TEST(UpsdTlsModule, OpenSslIsMappedOnlyForATlsSettingAndAMissingModuleIsNamedAsTheReason) {
  host_test::TempDir cert_folder;
  host_test::Certificates c = host_test::make_certificates(cert_folder.path());
  ASSERT_EQ(c.error, "");
  const std::string module = std::filesystem::path(MONITOR_ON_FAKE_PORT).parent_path() /
                             "vantrel-tls.so";
  const std::string tls =
      "Serve=1\r\nPort=0\r\nCertFile=" + c.server_cert + "\r\nKeyFile=" + c.server_key + "\r\n";
  struct Row {
    const char* what;
    bool with_module;
    std::string upsd;
    const char* report;  ///< in standard error; the tree's path is put before a leading '/'
    bool maps_openssl;
  } rows[] = {
      {"no TLS setting", true, "Serve=1\r\nPort=0\r\n", "UPS server: vantrel on", false},
      {"TLS", true, tls, " 1 user(s), TLS\n", true},
      {"TLS without the module", false, tls,
       "/lib/vantrel/vantrel-tls.so: cannot open shared object file", false},
  };
  ::chmod(c.server_key.c_str(), 0600);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Machine m;
    m.users("[users]\nfollower=s3cret-pw\n", 0600);
    std::filesystem::path tree = std::filesystem::canonical(m.root.path());
    std::filesystem::create_directories(tree / "bin");
    std::filesystem::create_directories(tree / "lib/vantrel");
    std::filesystem::copy_file(MONITOR_ON_FAKE_PORT, tree / "bin/monitor");
    if (r.with_module)
      std::filesystem::copy_file(module, tree / "lib/vantrel/vantrel-tls.so");
    m.settings(5, r.upsd);
    Process p = m.start(10, 0, tree / "bin/monitor");
    wait_until([&] { return p.err().find("UPS server") != std::string::npos; }, 15);
    std::string err = p.err();
    std::string report = r.report[0] == '/' ? tree.string() + r.report : r.report;
    EXPECT_NE(err.find(report), std::string::npos) << err;
    if (!r.with_module) {
      EXPECT_NE(err.find("UPS server not started: vantrel-tls.so cannot be loaded ("),
                std::string::npos)
          << err;
    }
    std::string maps = read_file("/proc/" + std::to_string(p.pid()) + "/maps");
    for (const char* library : {"libssl", "libcrypto", "vantrel-tls.so"})
      EXPECT_EQ(maps.find(library) != std::string::npos, r.maps_openssl) << library;
  }
}

// ---- TLS with Debian's clients, which speak it through NSS -----------------------------------

/// A machine whose monitor serves TLS with a certificate of the test's own CA, and the NSS
/// database of a client that trusts that CA.
struct TlsMachine : Machine {
  host_test::Certificates certs;
  std::string nss = root / "nss";
  std::string nss_error;
  TlsMachine() {
    std::filesystem::create_directories(root / "certs");
    certs = host_test::make_certificates(root / "certs");
    nss_error = certs.error.empty() ? host_test::make_nss_database(nss, certs.ca) : certs.error;
    users("[users]\nfollower=n0t-in-the-log\n", 0600);
  }
  std::string tls_settings(const std::string& cert, const std::string& key) const {
    return "Serve=1\r\nPort=0\r\nLogoutWait=30\r\nCertFile=" + cert + "\r\nKeyFile=" + key +
           "\r\n";
  }
  /// What upsmon is told: check the server's certificate against the database, insist on TLS.
  std::string strict_client() const { return "CERTPATH " + nss + "\nCERTVERIFY 1\nFORCESSL 1\n"; }
};

#define NEED_TLS_CLIENTS(m)                                   \
  NEED(kNutUpsmon);                                           \
  NEED("/usr/bin/certutil");                                  \
  ASSERT_EQ(m.nss_error, "")

TEST(UpsdOverTls, UpsmonCheckingTheCertificateLogsInOverTlsAndFollowsOnLineOnBatteryForcedShutdown) {
  TlsMachine m;
  NEED_TLS_CLIENTS(m);
  m.settings(1, m.tls_settings(m.certs.server_cert, m.certs.server_key));
  Process p = m.start(10);
  int port = served_port(p);
  ASSERT_GT(port, 0) << p.err();
  EXPECT_NE(p.err().find("1 user(s), TLS\n"), std::string::npos) << p.err();
  host_test::NutSecondary secondary(m.root / "upsmon", "vantrel@127.0.0.1:" + std::to_string(port),
                                    "follower", "n0t-in-the-log", m.strict_client());
  RawClient watcher(port);
  ASSERT_TRUE(
      wait_until([&] { return watcher.ask("GET NUMLOGINS vantrel") == "NUMLOGINS vantrel 1"; }, 20))
      << secondary.output();
  EXPECT_NE(secondary.output().find("Intend to authenticate server 127.0.0.1 : SUCCESS"),
            std::string::npos)
      << secondary.output();
  EXPECT_NE(secondary.output().find("Connected to NUT server 127.0.0.1 in SSL"), std::string::npos);

  // upsc speaks TLS where it is served (it has no certificate settings of its own to check).
  host_test::Run status = host_test::run({kUpsc, "vantrel@127.0.0.1:" + std::to_string(port),
                                          "ups.status"}, {}, "", 10);
  EXPECT_EQ(status.out, "OL\n");
  EXPECT_NE(status.err.find("Connected to NUT server 127.0.0.1 in SSL"), std::string::npos)
      << status.err;

  m.on_battery();
  EXPECT_TRUE(wait_until([&] { return secondary.shut_down(); }, 60)) << secondary.output();
  std::string seen = secondary.output();
  size_t on_battery = seen.find("on battery"), forced = seen.find("forced shutdown in progress");
  EXPECT_NE(on_battery, std::string::npos) << seen;
  EXPECT_NE(forced, std::string::npos) << seen;
  EXPECT_LT(on_battery, forced);
  EXPECT_EQ(p.err().find("n0t-in-the-log"), std::string::npos);
  secondary.process().end();
}

/// A client that insists on TLS refuses a server without it, and one that checks certificates
/// refuses a certificate of a CA it does not trust: neither logs in.
TEST(UpsdOverTls, UpsmonRefusesAServerWithoutTlsOrWithACertificateItDoesNotTrust) {
  TlsMachine m;
  NEED_TLS_CLIENTS(m);
  struct Case {
    const char* what;
    std::string upsd;
    const char* said;
  } cases[] = {
      {"no TLS", "Serve=1\r\nPort=0\r\n", "connect failed: SSL is not available"},
      {"another CA's certificate", m.tls_settings(m.certs.other_server_cert, m.certs.other_server_key),
       "Certificate validation failed for 127.0.0.1"},
  };
  for (const Case& k : cases) {
    m.settings(5, k.upsd);
    Process p = m.start(10);
    int port = served_port(p);
    ASSERT_GT(port, 0) << p.err();
    host_test::NutSecondary secondary(m.root / (std::string("upsmon-") + k.what),
                                      "vantrel@127.0.0.1:" + std::to_string(port), "follower",
                                      "n0t-in-the-log", m.strict_client());
    EXPECT_TRUE(wait_until(
        [&] { return secondary.output().find(k.said) != std::string::npos; }, 20))
        << k.what << ": " << secondary.output();
    RawClient watcher(port);
    EXPECT_EQ(watcher.ask("GET NUMLOGINS vantrel"), "NUMLOGINS vantrel 0") << k.what;
    secondary.process().end();
  }
}

// ---- The monitor first --------------------------------------------------------------------

/// The CPU time `pid` has used, in seconds.
double cpu_seconds(int pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t end = stat.rfind(')');
  if (end == std::string::npos)
    return 0;
  std::istringstream fields(stat.substr(end + 2));
  std::string field;
  unsigned long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14)
      user = std::stoul(field);
    if (i == 15)
      system = std::stoul(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

/// With few descriptors and a flood of connections that take them all, the server rests and
/// says so once; the light keeps its cadence, the power failure is logged, nothing spins.
TEST(UpsdUnderAFlood, OutOfDescriptorsTheLightAndThePowerWatchKeepTheirTimes) {
  Machine m;
  std::string inbox = m.root / "inbox.dat";
  host_test::write_file(inbox, "x\n");  // a waiting inbox file: the light blinks all along
  host_test::write_file(m.windows + "/VANTREL.INI",
                        "[vantrel]\r\nComport=1\r\nWindowsIO=1\r\nDirectory=" + m.work +
                            "\r\nMessageFunction=1\r\nUPSFunction=1\r\nUPSShutdowntime=5\r\n"
                            "Inbox=" + inbox + "\r\nInboxMin=1000\r\n[upsd]\r\nServe=1\r\nPort=0\r\n");
  Process p = m.start(10, 16);
  int port = served_port(p);
  ASSERT_GT(port, 0) << p.err();
  std::this_thread::sleep_for(std::chrono::seconds(3));  // past the start-up blink
  int before = m.light_changes();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  int calm = m.light_changes() - before;
  ASSERT_GT(calm, 3);

  // The flood: connections opened as fast as they are taken, and held.
  m.on_battery();
  double cpu_before = cpu_seconds(p.pid());
  int light_before = m.light_changes();
  std::vector<int> flood;
  auto until = Clock::now() + std::chrono::seconds(3);
  while (Clock::now() < until) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    flood.push_back(fd);
    if (flood.size() >= 400) {  // the oldest let go, and taken again
      ::close(flood.front());
      flood.erase(flood.begin());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  int during = m.light_changes() - light_before;
  double cpu = cpu_seconds(p.pid()) - cpu_before;
  EXPECT_GE(during, calm / 2) << "the light changed " << during << " times, " << calm
                              << " before the flood";
  EXPECT_LT(cpu, 1.0) << "seconds of CPU in three seconds of flood";
  EXPECT_TRUE(wait_until([&] { return m.log().find("Power failed on") != std::string::npos; }, 10))
      << m.log();
  for (int fd : flood) ::close(fd);

  std::string err = p.err();
  size_t said = err.find("vantrel: UPS server: no descriptor free for a new connection");
  EXPECT_NE(said, std::string::npos) << err;
  EXPECT_EQ(err.find("no descriptor free", said + 40), std::string::npos) << err;  // once
  // Served again once the flood is gone.
  EXPECT_TRUE(wait_until(
      [&] {
        RawClient c(port);
        return c.ask("GET VAR vantrel ups.status") == "VAR vantrel ups.status \"OB\"";
      },
      15));
}

/// Sixteen strangers holding every place and asking now and then cannot keep a secondary out,
/// nor push it out once it has logged in; a wrong password is told once, without the password.
TEST(UpsdUnderStrangers, SixteenSilentConnectionsCannotKeepUpsmonOut) {
  NEED(kNutUpsmon);
  Machine m;
  m.settings(5, "Serve=1\r\nPort=0\r\n");
  m.users("[users]\nfollower=n0t-in-the-log\n", 0600);
  Process p = m.start(10);
  int port = served_port(p);
  ASSERT_GT(port, 0) << p.err();
  std::vector<std::unique_ptr<RawClient>> strangers;
  for (int i = 0; i < 16; ++i) {
    strangers.push_back(std::make_unique<RawClient>(port));
    EXPECT_EQ(strangers.back()->ask("VER"), "Vantrel V1.1 UPS server") << i;
  }
  host_test::NutSecondary secondary(m.root / "upsmon", "vantrel@127.0.0.1:" + std::to_string(port),
                                    "follower", "n0t-in-the-log");
  auto logins = [&] {
    RawClient watcher(port);
    return watcher.ask("GET NUMLOGINS vantrel");
  };
  ASSERT_TRUE(wait_until([&] { return logins() == "NUMLOGINS vantrel 1"; }, 20))
      << secondary.output();
  for (int i = 0; i < 32; ++i) {  // more strangers: they replace each other, not the secondary
    strangers.push_back(std::make_unique<RawClient>(port));
    strangers.back()->ask("VER");
  }
  EXPECT_EQ(logins(), "NUMLOGINS vantrel 1");

  RawClient guesser(port);
  EXPECT_EQ(guesser.ask("USERNAME follower"), "OK");
  EXPECT_EQ(guesser.ask("PASSWORD guessed-wrong"), "OK");
  EXPECT_EQ(guesser.ask("LOGIN vantrel"), "ERR ACCESS-DENIED");
  EXPECT_TRUE(wait_until(
      [&] {
        return p.err().find("UPS server: failed login as \"follower\" from 127.0.0.1\n") !=
               std::string::npos;
      },
      5))
      << p.err();
  EXPECT_EQ(p.err().find("guessed-wrong"), std::string::npos);
  EXPECT_EQ(m.log().find("guessed-wrong"), std::string::npos);
  secondary.process().end();
}

}  // namespace
