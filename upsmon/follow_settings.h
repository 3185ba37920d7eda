// The [upsmon] section of VANTREL.INI: which UPS is followed, on which server, as whom.
//
//   [upsmon]
//   Monitor=UPS@HOST[:PORT]   follow UPS on the server HOST (port 3493 unless given; an IPv6
//                             address in brackets: ups@[::1]:3493); no Monitor: no following
//   User=, Password=          the login; without User the status is read without one
//   Role=secondary            or primary: the one machine that sets FSD on the server and,
//                             at the very end, leaves PowerDownFlag for the UPS's switch-off
//   PollSeconds=5             how often the status is read
//   DeadSeconds=15            a UPS last seen on battery and unheard this long is critical
//   LogoutWait=15             the primary's wait, before the system is left, for the other
//                             clients of the UPS to log out
//   PowerDownFlag=/etc/killpower  (primary) the file NUT's shutdown hook looks for
//   CAFile=                   PEM certificates: the server must speak TLS with a
//                             certificate they vouch for
//   ForceTLS=0                1: a server without TLS is refused
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "upsmon/follow_session.h"

namespace upsmon {

struct FollowSettings {
  Login login;
  std::string host;
  int port = 3493;
  int poll_seconds = 5;
  int dead_seconds = 15;
  int logout_wait = 15;
  std::string power_down_flag = "/etc/killpower";
  std::string ca_file;
  bool force_tls = false;
};

/// Splits "UPS@HOST[:PORT]". False with the reason in `why`.
bool parse_monitor(std::string_view text, FollowSettings* settings, std::string* why);

/// A setting's text by its key, "" when it is not there.
using SettingText = std::function<std::string(const char* key)>;
/// Reads and checks the section's settings. False with the first bad one named in `why`.
bool read_settings(const SettingText& text, FollowSettings* settings, std::string* why);

}  // namespace upsmon
