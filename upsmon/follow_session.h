// A follower's conversation with a UPS server, as plain code without sockets: the requests it
// sends, one at a time and in order, and what each reply means.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace upsmon {

enum class Role { Secondary, Primary };

/// What the followed UPS said of itself in its last ups.status.
struct UpsStatus {
  bool on_battery = false;   ///< OB
  bool low_battery = false;  ///< LB
  bool forced = false;       ///< FSD: the primary says every machine goes
  bool operator==(const UpsStatus&) const = default;
};
/// The status words ("OL", "OB LB", "OL CHRG FSD"...); words it does not know are left out.
UpsStatus parse_status(std::string_view words);

/// Who logs in to which UPS. An empty user: no login, the status is only read.
struct Login {
  std::string ups;
  std::string user;
  std::string password;
  Role role = Role::Secondary;
  bool tls = false;  ///< STARTTLS first
};

/// What a reply line meant.
struct Reply {
  enum Kind {
    Nothing,    ///< a step of the login, or a line of no interest
    TlsReady,   ///< STARTTLS accepted: the TLS handshake comes next, before anything else
    NoTls,      ///< the server has no TLS
    LoggedIn,   ///< the login is complete: the status may be polled
    Status,     ///< a fresh status in `status`
    Stale,      ///< the server has no fresh data from its UPS
    Logins,     ///< `logins`: the clients logged in to the UPS, this one included
    ForcedSet,  ///< FSD set on the server
    LoggedOut,
    Problem,    ///< `why`: the request failed; the connection may go on
    Refused,    ///< `why`: the server will not serve this login; the connection ends
    Nonsense,   ///< `why`: the reply is not the protocol's; the connection ends
  };
  Kind kind = Nothing;
  UpsStatus status;
  int logins = 0;
  std::string why;
};

class Session {
 public:
  explicit Session(Login login) : login_(std::move(login)) {}

  /// A fresh connection: the login from its first step (STARTTLS when asked for, USERNAME,
  /// PASSWORD, LOGIN, PRIMARY for the primary); everything asked before is forgotten.
  void restart();
  /// After TlsReady, once the handshake is done: the login goes on.
  void tls_done() { waiting_for_tls_ = false; }

  void ask_status();
  /// FSD on the server; the primary only, and only once per connection.
  void ask_forced_shutdown();
  void ask_logins();
  void ask_logout();

  /// The next request line (with its "\n") to send, or empty while a reply is awaited or
  /// nothing is asked.
  std::string next_request();
  /// True while a request has been sent and its reply has not come.
  bool awaiting() const { return in_flight_ != Kind::None; }
  bool logged_in() const { return logged_in_; }
  /// Requests asked and not yet answered (in flight or waiting to be sent).
  bool busy() const { return awaiting() || !queue_.empty(); }

  /// The reply to the request in flight, without its line end.
  Reply take_reply(std::string_view line);

  const Login& login() const { return login_; }

 private:
  enum class Kind { None, StartTls, Username, Password, Login, Primary, Master, Status, Fsd,
                    NumLogins, Logout };
  struct Request {
    Kind kind;
    std::string line;
  };
  void ask(Kind kind, std::string line);
  bool asked(Kind kind) const;
  Reply login_step(Kind kind, std::string_view line);

  Login login_;
  std::deque<Request> queue_;
  Kind in_flight_ = Kind::None;
  bool logged_in_ = false;
  bool forced_asked_ = false;
  bool waiting_for_tls_ = false;
};

/// A reply line as it may be shown to the user: at most 60 characters, anything but printable
/// ASCII as '?'.
std::string shown(std::string_view line);

}  // namespace upsmon
