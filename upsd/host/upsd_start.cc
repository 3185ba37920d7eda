// Reading the server's settings and users, starting it, and the wait for the logged-in
// clients before the system is left.
#include "upsd/host/upsd_start.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "log/log_file.h"
#include "core/program.h"
#include "platform/common/dos_disk.h"
#include "platform/common/profile_text.h"
#include "platform/host/host_disk.h"
#include "platform/host/host_events.h"
#include "platform/host/host_leaving.h"
#include "platform/host/host_serial.h"
#include "platform/win.h"
#include "upsd/host/private_file.h"
#include "upsd/host/tls.h"
#include "upsd/host/upsd_server.h"
#include "upsd/monitor_snapshot.h"

namespace upsd {
namespace {

// Reads the settings and the users file, builds the protocol and its server, and registers a wait
// that runs before the system is left. Each problem on the way is reported and ends the start
// without a server, while the program runs on. The protocol and server live in one object that is
// never destroyed, shared by the start and the later wait. The wait keeps the message loop
// turning, since logouts arrive only through it.
constexpr const char* kIni = "VANTREL.INI";
constexpr const char* kSection = "upsd";
constexpr int kDefaultPort = 3493;
constexpr int kDefaultLogoutWait = 15;

struct Running {
  std::unique_ptr<tls::Context> tls;
  std::unique_ptr<Protocol> protocol;
  std::unique_ptr<Server> server;
  int logout_wait = kDefaultLogoutWait;
};

/// Lives as long as the program: the server's watches are in the host loop's own table, which
/// may be gone by the time static objects are destroyed.
Running& running() {
  static Running* r = new Running;
  return *r;
}

// A longer value is cut to fit kTextSize, its end mark included.
std::string setting(const char* key, const char* fallback) {
  char value[kTextSize] = {};
  GetPrivateProfileString(kSection, key, fallback, value, sizeof value, kIni);
  return value;
}

int number_setting(const char* key, int fallback) {
  return static_cast<int>(GetPrivateProfileInt(kSection, key, fallback, kIni));
}

void report(const std::string& text) {
  std::fprintf(stderr, "vantrel: %s\n", text.c_str());
}

// The UPS name goes into replies without quotes, so a blank, quote or backslash in it would break
// the line a client parses. Control characters and bytes from 0x7F up are refused too, as is an
// empty name.
bool is_one_word(const std::string& name) {
  if (name.empty())
    return false;
  for (unsigned char c : name)
    if (c <= ' ' || c == '"' || c == '\\' || c >= 0x7F)
      return false;
  return true;
}

/// The users and their passwords, or false (with the reason) when the file may not be used.
/// A missing file means no one may log in.
/// A file named in the settings: a bare name lies beside VANTREL.INI, as the profile files are
/// found; a path is taken as it is.
std::string settings_file(const std::string& name) {
  bool has_folder = name.find_first_of("\\/:") != std::string::npos;
  return host::disk_host_path(has_folder ? name : active_disk().windows_dir() + "\\" + name);
}

bool read_users(const std::string& name, std::map<std::string, std::string>* users,
                std::string* why) {
  std::string path = settings_file(name);
  if (path.empty())
    return true;
  std::string text;
  switch (read_private_file(path, "the users file", &text, why)) {
    case PrivateFile::missing:
      why->clear();
      return true;
    case PrivateFile::refused:
      return false;
    case PrivateFile::read:
      break;
  }
  for (const std::string& user : profile_text::key_names(text, "users")) {
    auto password = profile_text::find_value(text, "users", user);
    if (password && !password->empty() && is_one_word(user))
      (*users)[user] = *password;
  }
  return true;
}

/// The server's side of TLS when CertFile and KeyFile are set; false (with the reason) when
/// they are set but cannot be used, for the server must then not start without TLS.
bool load_tls(std::unique_ptr<tls::Context>* context, std::string* why) {
  std::string cert = setting("CertFile", ""), key = setting("KeyFile", "");
  std::string ca = setting("CAFile", "");
  if (cert.empty() && key.empty() && ca.empty())
    return true;
  if (cert.empty() || key.empty()) {
    *why = "CertFile and KeyFile are needed together for TLS";
    return false;
  }
  tls::ServerFiles files{settings_file(cert), settings_file(key),
                         ca.empty() ? "" : settings_file(ca)};
  *context = tls::Context::server(files, why);
  return *context != nullptr;
}

/// Serves the loop until every logged-in client has logged out, or the wait's bound.
void wait_for_logouts() {
  Running& r = running();
  // No protocol means the server never started or its start failed.
  if (!r.protocol || r.protocol->logins() == 0)
    return;
  report("waiting up to " + std::to_string(r.logout_wait) + " s for " +
         std::to_string(r.protocol->logins()) + " UPS client(s) to log out");
  using Clock = std::chrono::steady_clock;
  auto began = Clock::now();
  auto deadline = began + std::chrono::seconds(r.logout_wait);
  // A wait of 0 skips the loop and goes straight to the count of those still logged in.
  while (r.protocol->logins() > 0 && Clock::now() < deadline) {
    double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    // Slices of at most a quarter second, shortened near the deadline: with 0.1 s left it waits
    // 0.1 s. The login count is looked at again after each.
    host::wait_for_fds(left < 0.25 ? left : 0.25, -1);
  }
  int still = r.protocol->logins();
  if (still == 0) {
    char waited[32];
    std::snprintf(waited, sizeof waited, "%.1f",
                  std::chrono::duration<double>(Clock::now() - began).count());
    report(std::string("UPS clients logged out after ") + waited + " s; leaving");
  } else {
    log_message("%d UPS client(s) still logged in after %d seconds of waiting\n", still,
                r.logout_wait);
    // Flushed at once, because the program is about to leave.
    flush_log();
  }
}

}  // namespace

void start_from_settings() {
  if (number_setting("Serve", 0) != 1)
    return;
  Identity identity;
  identity.ups_name = setting("Name", "vantrel");
  identity.description = setting("Description", "APC BackUPS 400 watched by Vantrel");
  if (!is_one_word(identity.ups_name)) {
    report("UPS server not started: Name must be one word");
    return;
  }
  std::string why;
  if (!read_users(setting("Users", "VANTREL.USR"), &identity.users, &why)) {
    report("UPS server not started: " + why);
    return;
  }
  Running& r = running();
  if (!load_tls(&r.tls, &why)) {
    report("UPS server not started: " + why);
    return;
  }
  identity.tls = r.tls != nullptr;
  r.logout_wait = number_setting("LogoutWait", kDefaultLogoutWait);
  if (r.logout_wait < 0)
    r.logout_wait = 0;
  r.protocol = std::make_unique<Protocol>(std::move(identity), [] {
    const MonitorState& s = state();
    return monitor_snapshot(s, host::serial_ports().port(s.port_number).device);
  });
  Limits limits;
  limits.idle_seconds = number_setting("IdleSeconds", limits.idle_seconds);
  if (limits.idle_seconds < 1)
    limits.idle_seconds = 1;
  limits.idle_seconds_before_login =
      std::max(1, number_setting("IdleSecondsBeforeLogin", limits.idle_seconds_before_login));
  r.server = std::make_unique<Server>(*r.protocol, limits, report);
  r.server->use_tls(r.tls.get());
  std::string address = setting("Address", "127.0.0.1");
  if (!r.server->listen(address, number_setting("Port", kDefaultPort), &why)) {
    report("UPS server not started: " + why);
    r.server.reset();
    r.protocol.reset();
    r.tls.reset();
    return;
  }
  host::before_leaving(wait_for_logouts);
  report("UPS server: " + r.protocol->identity().ups_name + " on " + address + " port " +
         std::to_string(r.server->port()) + ", " +
         std::to_string(r.protocol->identity().users.size()) + " user(s)" +
         (!r.tls ? "" : setting("CAFile", "").empty() ? ", TLS" : ", TLS with client certificates"));
}

}  // namespace upsd
