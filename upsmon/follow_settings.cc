// Reading and checking the follower's settings.
#include "upsmon/follow_settings.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>

namespace upsmon {
namespace {

// Turns the follower's text settings into a checked FollowSettings, stopping at the first bad one
// with a reason for the user. read_settings fetches each text through a callback, gives Monitor to
// parse_monitor and the counts of seconds to number, and fills the struct as it goes. After a
// false return the struct may be half filled and must not be used. An empty text counts as a
// setting not given, and for the numbers and the flag path the value already in the struct then
// stands.
constexpr int kMostSeconds = 3600;

/// A name the protocol carries as one word: no blanks, quotes, backslashes or controls.
bool is_one_word(std::string_view name) {
  if (name.empty())
    return false;
  for (unsigned char c : name)
    if (c <= ' ' || c == '"' || c == '\\' || c >= 0x7F)
      return false;
  return true;
}

// `value` is written only on success, so a caller's default survives a bad text.
bool parse_number(const std::string& text, int low, int high, int* value) {
  if (text.empty())
    return false;
  // strtol reports an out-of-range number through errno and does not clear it on success, so an
  // old error would be taken for a new one.
  errno = 0;
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  // The test of *end refuses trailing text: "5s" stops at the s.
  if (errno != 0 || *end != '\0' || n < low || n > high)
    return false;
  *value = static_cast<int>(n);
  return true;
}

/// A number setting: kept as it is when absent, false when present and out of bounds.
bool number(const SettingText& text, const char* key, int low, int high, int* value,
            std::string* why) {
  std::string given = text(key);
  if (given.empty() || parse_number(given, low, high, value))
    return true;
  *why = std::string(key) + "=" + given + " is not a whole number from " + std::to_string(low) +
         " to " + std::to_string(high);
  return false;
}

}  // namespace

bool parse_monitor(std::string_view text, FollowSettings* settings, std::string* why) {
  // The last @ divides the text, so a@b@host means the UPS a@b on host.
  size_t at = text.rfind('@');
  // Neither side may be empty; host.front() below relies on that.
  if (at == std::string_view::npos || at == 0 || at + 1 == text.size()) {
    *why = "Monitor=" + std::string(text) + " is not UPS@HOST[:PORT]";
    return false;
  }
  std::string_view ups = text.substr(0, at);
  std::string_view host = text.substr(at + 1);
  std::string port;
  if (host.front() == '[') {
    size_t close = host.find(']');
    if (close == std::string_view::npos || close == 1 ||
        (close + 1 < host.size() && host[close + 1] != ':')) {
      *why = "Monitor=" + std::string(text) + ": an IPv6 address goes in brackets, [::1]:3493";
      return false;
    }
    // In [::1]:3493 the bracket closes at index 4, so the port starts at 6 and the host is the 3
    // characters from index 1.
    if (close + 1 < host.size())
      port = std::string(host.substr(close + 2));
    host = host.substr(1, close - 1);
  } else if (size_t colon = host.find(':'); colon != std::string_view::npos) {
    // With a second colon this is a bare IPv6 address, whose last group could not be told from a
    // port.
    if (host.find(':', colon + 1) != std::string_view::npos) {
      *why = "Monitor=" + std::string(text) + ": an IPv6 address goes in brackets, [::1]:3493";
      return false;
    }
    port = std::string(host.substr(colon + 1));
    host = host.substr(0, colon);
  }
  if (!is_one_word(ups) || !is_one_word(host) || host.empty()) {
    *why = "Monitor=" + std::string(text) + ": the UPS and the host are one word each";
    return false;
  }
  int number = 3493;
  // An empty port, as in ups@host:, keeps 3493.
  if (!port.empty() && !parse_number(port, 1, 65535, &number)) {
    *why = "Monitor=" + std::string(text) + ": the port is a number from 1 to 65535";
    return false;
  }
  // Stored only after every part has passed, so a failure leaves `settings` as it was.
  settings->login.ups = std::string(ups);
  settings->host = std::string(host);
  settings->port = number;
  return true;
}

bool read_settings(const SettingText& text, FollowSettings* s, std::string* why) {
  if (!parse_monitor(text("Monitor"), s, why))
    return false;
  s->login.user = text("User");
  s->login.password = text("Password");
  if (!s->login.user.empty() && !is_one_word(s->login.user)) {
    *why = "User= must be one word";
    return false;
  }
  if (s->login.user.empty() != s->login.password.empty()) {
    *why = s->login.user.empty() ? "Password= is given without User=" : "User= needs Password=";
    return false;
  }
  std::string role = text("Role");
  if (role.empty() || strcasecmp(role.c_str(), "secondary") == 0) {
    s->login.role = Role::Secondary;
  } else if (strcasecmp(role.c_str(), "primary") == 0) {
    s->login.role = Role::Primary;
  } else {
    *why = "Role=" + role + " is neither secondary nor primary";
    return false;
  }
  if (s->login.role == Role::Primary && s->login.user.empty()) {
    *why = "Role=primary needs User= and Password=: the primary logs in to set FSD";
    return false;
  }
  if (!number(text, "PollSeconds", 1, kMostSeconds, &s->poll_seconds, why) ||
      !number(text, "DeadSeconds", 1, kMostSeconds, &s->dead_seconds, why) ||
      !number(text, "LogoutWait", 0, kMostSeconds, &s->logout_wait, why))
    return false;
  // Equal values pass: 5 against 5 is accepted, 4 against 5 is not.
  if (s->dead_seconds < s->poll_seconds) {
    *why = "DeadSeconds=" + std::to_string(s->dead_seconds) + " is shorter than PollSeconds=" +
           std::to_string(s->poll_seconds) + ": every poll would count as lost contact";
    return false;
  }
  std::string flag = text("PowerDownFlag");
  if (!flag.empty())
    s->power_down_flag = flag;
  if (s->power_down_flag.front() != '/') {
    *why = "PowerDownFlag=" + s->power_down_flag + " is not an absolute path";
    return false;
  }
  s->ca_file = text("CAFile");
  std::string force = text("ForceTLS");
  if (!force.empty() && force != "0" && force != "1") {
    *why = "ForceTLS=" + force + " is neither 0 nor 1";
    return false;
  }
  s->force_tls = force == "1";
  // Makes Client::start build a TLS context before it connects.
  s->login.tls = s->force_tls || !s->ca_file.empty();
  return true;
}

}  // namespace upsmon
