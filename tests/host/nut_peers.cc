// The NUT peers' configuration files and start, in the folders of the tests.
#include "tests/host/nut_peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace host_test {
namespace {

// Starts NUT's driver, server and upsmon on configuration files written into a test's own folder,
// and builds a certificate database for TLS. NutUpsd takes a free loopback port, starts the
// driver, waits for its socket, starts upsd and then polls with answers_on until a TCP connection
// succeeds. NutSecondary runs upsmon against a server with a shutdown command that only appends to
// a record file, and shut_down looks for that file. When the tests run as root, upsmon runs as
// nobody if that user exists, so the files it needs are handed over to it.
bool answers_on(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  ::close(fd);
  return ok;
}

void write_private(const std::string& path, const std::string& text) {
  write_file(path, text);
  ::chmod(path.c_str(), 0600);
}

}  // namespace

// Binding to port 0 makes the kernel pick an unused port, which getsockname then reads back. The
// socket is closed before the return so that upsd can bind the port itself. The result is 0 when
// either call fails.
int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) == 0)
    port = ntohs(at.sin_port);
  ::close(fd);
  return port;
}

NutUpsd::NutUpsd(const std::string& folder, const std::string& name,
                 const std::string& description, const std::string& variables,
                 const std::string& user, const std::string& password)
    : folder_(folder) {
  std::filesystem::create_directories(folder + "/state");
  ::chmod(folder.c_str(), 0700);
  ::chmod((folder + "/state").c_str(), 0700);
  int port = free_port();
  write_private(folder + "/nut.conf", "MODE=netserver\n");
  // The `port` of dummy-ups is the name of a file, the ups.dev written next, from which it takes
  // the variables it reports.
  write_private(folder + "/ups.conf", "[" + name + "]\n  driver = dummy-ups\n  port = ups.dev\n" +
                                          "  desc = \"" + description + "\"\n");
  write_private(folder + "/ups.dev", variables);
  write_private(folder + "/upsd.conf", "LISTEN 127.0.0.1 " + std::to_string(port) + "\n");
  write_private(folder + "/upsd.users",
                "[" + user + "]\n  password = " + password + "\n  upsmon secondary\n");
  // These point NUT's programs at the test's folder in place of the system's configuration and
  // state folders.
  std::vector<std::string> env{"NUT_CONFPATH=" + folder, "NUT_STATEPATH=" + folder + "/state",
                               "NUT_ALTPIDPATH=" + folder + "/state"};
  std::vector<std::string> as_user;
  // Started as root, NUT's daemons switch to their built-in user, who could not enter these 0700
  // folders; -u root keeps them as root.
  if (::geteuid() == 0)
    as_user = {"-u", "root"};
  // -F keeps the driver in the foreground, so the Process holds the driver's own pid and ending it
  // ends the driver. upsd gets the same flag below.
  std::vector<std::string> driver{kNutDummyUps, "-a", name, "-F"};
  driver.insert(driver.end(), as_user.begin(), as_user.end());
  driver_ = std::make_unique<Process>(driver, env, folder);
  std::vector<std::string> upsd{kNutUpsd, "-F"};
  upsd.insert(upsd.end(), as_user.begin(), as_user.end());
  // upsd finds the driver's socket only once the driver has made it.
  for (int i = 0; i < 100 && !std::filesystem::exists(folder + "/state/dummy-ups-" + name); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  upsd_ = std::make_unique<Process>(upsd, env, folder);
  // At most 100 rounds with 50 ms of sleep, about five seconds. The loop can end either way, so
  // the server is asked once more and port_ is set only if it answers.
  for (int i = 0; i < 100 && !answers_on(port); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (answers_on(port))
    port_ = port;
}

std::string NutUpsd::error() const {
  return driver_->out() + driver_->err() + upsd_->out() + upsd_->err();
}

NutSecondary::NutSecondary(const std::string& folder, const std::string& ups,
                           const std::string& user, const std::string& password,
                           const std::string& extra)
    : dir_(folder), record_(folder + "/shutdown") {
  std::filesystem::create_directories(dir_);
  std::string script = dir_ + "/record-shutdown";
  // Stands in for the real shutdown: the machine is left alone and the file's existence is the
  // whole result.
  write_file(script, "#!/bin/sh\necho ran >> " + record_ + "\n");
  ::chmod(script.c_str(), 0755);
  bool root = ::geteuid() == 0;
  // Looked up only for root, since only root can switch to another user; otherwise it stays null
  // and upsmon runs as the current user.
  const passwd* nobody = root ? ::getpwnam("nobody") : nullptr;
  const passwd* me = ::getpwuid(::geteuid());
  std::string run_as = nobody ? "nobody" : (me ? me->pw_name : "root");
  // The one monitored UPS counts for 1 and MINSUPPLIES is 1, so losing it is enough for a
  // shutdown. Polling each second and a FINALDELAY of 0 keep the test short. `extra` goes last, as
  // further lines of the file.
  write_private(dir_ + "/upsmon.conf",
                "RUN_AS_USER " + run_as + "\nMONITOR " + ups + " 1 " + user + " " + password +
                    " secondary\nMINSUPPLIES 1\nSHUTDOWNCMD \"" + script +
                    "\"\nPOLLFREQ 1\nPOLLFREQALERT 1\nDEADTIME 15\nFINALDELAY 0\n"
                    "POWERDOWNFLAG " + dir_ + "/killpower\n" + extra);
  // One process (-p): no privileged parent beside the one that holds the connection.
  std::vector<std::string> argv{kNutUpsmon, "-p", "-D"};
  // Has to follow the writing of the files: upsmon.conf has mode 0600, so nobody can read it only
  // as its owner, and the shutdown script must be able to create its record in the folder.
  if (nobody) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_))
      [[maybe_unused]] int r = ::chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid);
    // The recursive walk yields what is inside the folder but not the folder itself.
    [[maybe_unused]] int r = ::chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid);
    // upsmon keeps its PID file in /run/nut whatever it is told: a private one, in a mount
    // namespace of its own, which goes with it.
    std::string command = "mkdir -p /run/nut && mount -t tmpfs -o mode=0755 vantrel-test /run/nut && "
                          "exec /usr/bin/setpriv --reuid=" + std::to_string(nobody->pw_uid) +
                          " --regid=" + std::to_string(nobody->pw_gid) +
                          " --clear-groups " + kNutUpsmon + " -p -D";
    // Private propagation keeps the mount from showing outside the namespace. unshare, the shell
    // and setpriv each replace themselves with the next program, so the pid the Process holds ends
    // up being upsmon's.
    argv = {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", command};
  }
  process_ = std::make_unique<Process>(
      argv,
      std::vector<std::string>{"NUT_CONFPATH=" + dir_, "NUT_STATEPATH=" + dir_,
                               "NUT_ALTPIDPATH=" + dir_},
      dir_);
}

bool NutSecondary::shut_down() const {
  return exists(record_);
}

// Returns an empty string on success, otherwise the certutil step that failed with its error
// output. The `sql:` prefix selects the SQLite form of the database.
std::string make_nss_database(const std::string& folder, const std::string& ca_file) {
  std::filesystem::create_directories(folder);
  std::string db = "sql:" + folder;
  Run made = run({"/usr/bin/certutil", "-N", "-d", db, "--empty-password"}, {}, "", 30);
  if (made.status != 0)
    return "certutil -N: " + made.err;
  // The trust flags `C,,` make the certificate a trusted CA for TLS servers and leave the e-mail
  // and code-signing fields empty.
  Run added = run({"/usr/bin/certutil", "-A", "-d", db, "-n", "Vantrel test CA", "-t", "C,,", "-i",
                   ca_file},
                  {}, "", 30);
  if (added.status != 0)
    return "certutil -A: " + added.err;
  // An upsmon started by a root test runs as nobody and has to open these files.
  if (::geteuid() == 0)
    if (const passwd* nobody = ::getpwnam("nobody"))
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        [[maybe_unused]] int r = ::chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid);
  return "";
}

}  // namespace host_test
