// The UPS network protocol's requests and replies, as plain code without sockets: one request
// line in, its reply lines out, on a snapshot of what the monitor knows.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace upsd {

struct Variable {
  std::string name;
  std::string value;
  std::string description;
  bool number = false;  ///< a number (GET TYPE says NUMBER), otherwise a text
};

/// What the monitor knows at one moment, as the protocol's variables in listing order.
struct Snapshot {
  std::vector<Variable> variables;
  const Variable* find(std::string_view name) const;
};

/// What the server is configured with.
struct Identity {
  std::string ups_name = "vantrel";
  std::string description = "UPS watched by Vantrel";
  std::map<std::string, std::string> users;  ///< name -> password: who may LOGIN
};

/// One client connection's protocol state.
struct Session {
  std::string address;  ///< the client's address, as LIST CLIENT shows it
  std::string username;
  std::string password;
  bool has_username = false;
  bool has_password = false;
  bool logged_in = false;
  bool ending = false;  ///< set by LOGOUT: close once the reply is sent
};

class Protocol {
 public:
  Protocol(Identity identity, std::function<Snapshot()> snapshot);

  /// The reply to one request line (its line end already removed): one or more lines, each
  /// ending in "\n".
  std::string answer(Session& session, std::string_view line);

  /// The sessions that exist, for GET NUMLOGINS and LIST CLIENT. A session is added when its
  /// connection is accepted and removed before it goes.
  void add(const Session* session);
  void remove(const Session* session);
  /// Sessions that have done LOGIN.
  int logins() const;

  const Identity& identity() const { return identity_; }

 private:
  std::string get(const std::vector<std::string>& words);
  std::string list(const std::vector<std::string>& words);
  std::string login(Session& session, const std::vector<std::string>& words);
  bool known_ups(const std::string& name) const { return name == identity_.ups_name; }

  Identity identity_;
  std::function<Snapshot()> snapshot_;
  std::vector<const Session*> sessions_;
};

/// The words of a request: split at blanks, a double-quoted part is one word, a backslash
/// takes the next character as it is.
std::vector<std::string> split_words(std::string_view line);
/// `text` in double quotes, with quotes and backslashes escaped.
std::string quoted(std::string_view text);

/// The server's version text, as VER answers it.
constexpr const char* kServerVersion = "Vantrel V1.1 UPS server";
/// The protocol version served: with LIST CLIENT and NETVER.
constexpr const char* kProtocolVersion = "1.2";

}  // namespace upsd
