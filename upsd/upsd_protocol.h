// The UPS network protocol's requests and replies, as plain code without sockets: one request
// line in, its reply lines out, on a snapshot of what the monitor knows.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace upsd {

/// A variable's name and description are texts that live as long as the program (a request
/// builds a snapshot: only the values are made for it).
struct Variable {
  std::string_view name;
  std::string value;
  std::string_view description;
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
  bool tls = false;  ///< STARTTLS is served (the server has a certificate and key)
};

/// One client connection's protocol state.
struct Session {
  std::string address;  ///< the client's address, as LIST CLIENT shows it
  std::string username;
  std::string password;
  bool has_username = false;
  bool has_password = false;
  bool logged_in = false;
  bool ending = false;        ///< set by LOGOUT: close once the reply is sent
  bool starting_tls = false;  ///< set by STARTTLS: the handshake begins once the reply is sent
  bool tls_active = false;    ///< the connection is encrypted (set by the server)
  bool login_denied = false;  ///< set when a LOGIN was refused for its user or password; the
                              ///< server clears it once it has counted the failure
  /// Has begun to log in (USERNAME, PASSWORD or LOGIN): a client that will hold a login.
  bool identifying() const { return has_username || has_password || logged_in; }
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
  using Words = std::vector<std::string>;
  /// One command: its name, its words (the command's own included) and whether USERNAME and
  /// PASSWORD must have been given first. The checks run in that order: an unknown command,
  /// the missing name or password, a wrong number of words, and then the command's own.
  struct Command {
    const char* name;
    size_t fewest_words;
    size_t most_words;
    bool needs_credentials;
    std::string (Protocol::*run)(Session&, const Words&);
  };
  static const Command kCommands[];

  std::string version(Session&, const Words&);
  std::string protocol_version(Session&, const Words&);
  std::string help(Session&, const Words&);
  std::string start_tls(Session& session, const Words&);
  std::string get(Session&, const Words& words);
  std::string list(Session&, const Words& words);
  std::string username(Session& session, const Words& words);
  std::string password(Session& session, const Words& words);
  std::string login(Session& session, const Words& words);
  std::string logout(Session& session, const Words&);
  std::string primary(Session&, const Words& words);
  std::string set(Session&, const Words& words);
  std::string instant_command(Session&, const Words& words);
  /// UPS names are compared without regard to case, and answered as the client spelled them.
  bool known_ups(const std::string& name) const;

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
