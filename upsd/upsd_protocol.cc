// The UPS network protocol's commands and their replies.
#include "upsd/upsd_protocol.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace upsd {
namespace {

// Answers one request line at a time with the complete text of its reply. answer() splits the line
// into words, finds the command in a table, makes the checks common to the commands and then calls
// the handler. Handlers keep what a connection has reached in its Session, and they leave closing,
// the TLS handshake and the counting of refused logins to the caller through flags there. Variable
// values come from a new snapshot for each request that needs them, while login counts come from
// the registered sessions.
constexpr const char* kHelp =
    "Commands: HELP VER NETVER GET LIST SET INSTCMD LOGIN LOGOUT USERNAME PASSWORD STARTTLS\n";

std::string error(const char* name) {
  return std::string("ERR ") + name + "\n";
}

/// A word from the client is compared whole: a NUL byte in it is part of it.
bool is(const std::string& word, const char* name) {
  // The sizes are compared first because strncasecmp looks at no more than word.size() characters:
  // without that test "GE" would match "GET".
  return word.size() == std::strlen(name) && strncasecmp(word.data(), name, word.size()) == 0;
}

/// A LIST reply: the query repeated after BEGIN and END around its lines.
std::string list_reply(const std::string& query, const std::string& lines) {
  return "BEGIN LIST " + query + "\n" + lines + "END LIST " + query + "\n";
}

/// USERNAME and PASSWORD: each is given once per connection, and never empty.
std::string set_once(const std::vector<std::string>& words, std::string* value, bool* given,
                     const std::string& what) {
  // A second attempt is refused even if the first value was wrong, so a client that mistyped must
  // reconnect. Nothing is checked against the users here; that waits for LOGIN.
  if (*given)
    return error(("ALREADY-SET-" + what).c_str());
  // An empty word can get this far: the request PASSWORD "" splits into two words, the second one
  // empty.
  if (words[1].empty())
    return error(("INVALID-" + what).c_str());
  *value = words[1];
  *given = true;
  return "OK\n";
}

/// Compares all of both texts whatever they hold, so that the time taken does not tell how
/// much of a password was right.
bool same_secret(const std::string& a, const std::string& b) {
  // Unequal lengths settle the result here, but the loop still runs over all of a, the client's
  // text, so its length sets the number of rounds. The index into b wraps round: with a of 8
  // characters and b of 5, a[5] meets b[0], which keeps the read inside b.
  unsigned char differ = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < a.size(); ++i)
    differ |= static_cast<unsigned char>(a[i] ^ (b.empty() ? 0 : b[i % b.size()]));
  return differ == 0;
}

}  // namespace

// The result points into this snapshot's own list, so it must not be used after the snapshot is
// gone. Null means no such name.
const Variable* Snapshot::find(std::string_view name) const {
  for (const Variable& v : variables)
    if (v.name.size() == name.size() && strncasecmp(v.name.data(), name.data(), name.size()) == 0)
      return &v;
  return nullptr;
}

std::vector<std::string> split_words(std::string_view line) {
  std::vector<std::string> words;
  words.reserve(6);  // every request has fewer
  size_t i = 0;
  // Each round either skips one blank or collects one word. The inner loop stops on the blank
  // without consuming it, and the next round skips it.
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    bool in_quotes = false;
    for (; i < line.size(); ++i) {
      char c = line[i];
      // A backslash at the very end of the line has nothing to take and is kept as an ordinary
      // character.
      if (c == '\\' && i + 1 < line.size()) {
        word += line[++i];
      } else if (c == '"') {
        // Quotes only switch blank splitting off and on, and do not end a word: a"b c"d becomes
        // the one word ab cd. An unclosed quote runs to the end of the line.
        in_quotes = !in_quotes;
      } else if (!in_quotes && (c == ' ' || c == '\t')) {
        break;
      } else {
        word += c;
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

// split_words() undoes this: say "hi" is sent as "say \"hi\"" and comes back as one word with the
// same text.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\')
      out += '\\';
    out += c;
  }
  return out + "\"";
}

Protocol::Protocol(Identity identity, std::function<Snapshot()> snapshot)
    : identity_(std::move(identity)), snapshot_(std::move(snapshot)) {}

// Only the pointer is kept. The session stays the caller's and must not move or be destroyed
// before remove(), since logins() and LIST CLIENT read through it.
void Protocol::add(const Session* session) {
  sessions_.push_back(session);
}

void Protocol::remove(const Session* session) {
  sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
}

int Protocol::logins() const {
  return static_cast<int>(std::count_if(sessions_.begin(), sessions_.end(),
                                        [](const Session* s) { return s->logged_in; }));
}

// As an upper limit this switches the check off; the handler then judges the number of words
// itself.
constexpr size_t kAny = SIZE_MAX;

// In the order HELP names them. The monitor is the one primary of its UPS and alone decides a
// shutdown: what a client could change or command (SET, INSTCMD, FSD, PRIMARY) is refused,
// after the same checks as a server that would allow it.
const Protocol::Command Protocol::kCommands[] = {
    {"HELP", 1, 1, false, &Protocol::help},
    {"VER", 1, 1, false, &Protocol::version},
    {"NETVER", 1, 1, false, &Protocol::protocol_version},
    {"PROTVER", 1, 1, false, &Protocol::protocol_version},
    {"GET", 3, kAny, false, &Protocol::get},
    {"LIST", 2, kAny, false, &Protocol::list},
    {"SET", 5, kAny, true, &Protocol::set},
    {"INSTCMD", 3, kAny, true, &Protocol::instant_command},
    {"LOGIN", 2, 2, true, &Protocol::login},
    {"LOGOUT", 1, 1, false, &Protocol::logout},
    {"USERNAME", 2, 2, false, &Protocol::username},
    {"PASSWORD", 2, 2, false, &Protocol::password},
    {"STARTTLS", 1, kAny, false, &Protocol::start_tls},
    {"PRIMARY", 2, 2, true, &Protocol::primary},
    {"MASTER", 2, 2, true, &Protocol::primary},
    {"FSD", 2, 2, true, &Protocol::primary},
};

std::string Protocol::answer(Session& session, std::string_view line) {
  Words words = split_words(line);
  if (words.empty())
    return error("UNKNOWN-COMMAND");  // a blank line is answered too: replies stay in step
  for (const Command& command : kCommands) {
    if (!is(words[0], command.name))
      continue;
    if (command.needs_credentials && !session.has_username)
      return error("USERNAME-REQUIRED");
    if (command.needs_credentials && !session.has_password)
      return error("PASSWORD-REQUIRED");
    // Handlers index words without testing the size and rely on these limits: LOGIN alone is 1
    // word against a minimum of 2 and stops here, before login() reads words[1].
    if (words.size() < command.fewest_words || words.size() > command.most_words)
      return error("INVALID-ARGUMENT");
    return (this->*command.run)(session, words);
  }
  return error("UNKNOWN-COMMAND");
}

bool Protocol::known_ups(const std::string& name) const {
  return is(name, identity_.ups_name.c_str());
}

std::string Protocol::version(Session&, const Words&) {
  return std::string(kServerVersion) + "\n";
}

std::string Protocol::protocol_version(Session&, const Words&) {
  return std::string(kProtocolVersion) + "\n";
}

std::string Protocol::help(Session&, const Words&) {
  return kHelp;
}

std::string Protocol::start_tls(Session& session, const Words&) {
  if (!identity_.tls)
    return error("FEATURE-NOT-CONFIGURED");
  if (session.tls_active || session.starting_tls)
    return error("ALREADY-SSL-MODE");
  // Only a request to the caller: this reply still goes out unencrypted. Until tls_active is set,
  // the flag also makes a second STARTTLS fail.
  session.starting_tls = true;
  return "OK STARTTLS\n";
}

std::string Protocol::username(Session& session, const Words& words) {
  return set_once(words, &session.username, &session.has_username, "USERNAME");
}

std::string Protocol::password(Session& session, const Words& words) {
  return set_once(words, &session.password, &session.has_password, "PASSWORD");
}

std::string Protocol::logout(Session& session, const Words&) {
  session.ending = true;
  return "OK Goodbye\n";
}

// Serves PRIMARY, MASTER and FSD alike; the UPS name decides only which error is given.
std::string Protocol::primary(Session&, const Words& words) {
  return known_ups(words[1]) ? error("ACCESS-DENIED") : error("UNKNOWN-UPS");
}

std::string Protocol::set(Session&, const Words& words) {
  if (!is(words[1], "VAR"))
    return error("INVALID-ARGUMENT");
  if (!known_ups(words[2]))
    return error("UNKNOWN-UPS");
  // The pointer is only tested here, as the temporary snapshot ends with this statement.
  if (!snapshot_().find(words[3]))
    return error("VAR-NOT-SUPPORTED");
  return error("ACCESS-DENIED");
}

std::string Protocol::instant_command(Session&, const Words& words) {
  return known_ups(words[1]) ? error("CMD-NOT-SUPPORTED") : error("UNKNOWN-UPS");
}

std::string Protocol::login(Session& session, const Words& words) {
  if (session.logged_in)
    return error("ALREADY-LOGGED-IN");
  if (!known_ups(words[1]))
    return error("UNKNOWN-UPS");
  // User names are matched exactly, case included, unlike UPS names. An unknown user and a wrong
  // password get the same reply, so the client cannot tell which was wrong.
  auto user = identity_.users.find(session.username);
  if (user == identity_.users.end() || !same_secret(session.password, user->second)) {
    // Set for bad credentials only; a wrong UPS name or a repeated LOGIN does not count as a
    // failure.
    session.login_denied = true;
    return error("ACCESS-DENIED");
  }
  session.logged_in = true;
  return "OK\n";
}

std::string Protocol::get(Session&, const Words& words) {
  size_t n = words.size();
  const std::string& what = words[1];
  const std::string& ups = words[2];
  bool one_name = is(what, "NUMLOGINS") || is(what, "UPSDESC");
  bool with_variable = is(what, "VAR") || is(what, "TYPE") || is(what, "DESC");
  bool with_command = is(what, "CMDDESC");
  // The number of words must fit the query: GET NUMLOGINS vantrel has 3, GET VAR vantrel
  // ups.status has 4. Past this point words[3] exists for the queries that read it.
  if (!(one_name && n == 3) && !((with_variable || with_command) && n == 4))
    return error("INVALID-ARGUMENT");
  if (!known_ups(ups))
    return error("UNKNOWN-UPS");
  if (is(what, "NUMLOGINS"))
    return "NUMLOGINS " + ups + " " + std::to_string(logins()) + "\n";
  if (is(what, "UPSDESC"))
    return "UPSDESC " + ups + " " + quoted(identity_.description) + "\n";
  if (with_command)
    return error("CMD-NOT-SUPPORTED");
  // Kept in a local because v points into it until the reply is built.
  Snapshot snapshot = snapshot_();
  const Variable* v = snapshot.find(words[3]);
  if (!v)
    return error("VAR-NOT-SUPPORTED");
  const std::string& name = words[3];  // as the client spelled it, as its UPS name
  if (is(what, "VAR"))
    return "VAR " + ups + " " + name + " " + quoted(v->value) + "\n";
  if (is(what, "TYPE"))
    return "TYPE " + ups + " " + name + (v->number ? " NUMBER\n" : " STRING:64\n");
  return "DESC " + ups + " " + name + " " + quoted(v->description) + "\n";
}

std::string Protocol::list(Session&, const Words& words) {
  size_t n = words.size();
  if (n == 2 && is(words[1], "UPS"))
    return list_reply("UPS",
                      "UPS " + identity_.ups_name + " " + quoted(identity_.description) + "\n");
  if (n < 3)
    return error("INVALID-ARGUMENT");
  const std::string& what = words[1];
  const std::string& ups = words[2];
  bool per_ups = is(what, "VAR") || is(what, "RW") || is(what, "CMD") || is(what, "CLIENT");
  bool per_variable = is(what, "ENUM") || is(what, "RANGE");
  // LIST UPS with an extra word also ends here, since UPS is in neither group.
  if (!(per_ups && n == 3) && !(per_variable && n == 4))
    return error("INVALID-ARGUMENT");
  if (!known_ups(ups))
    return error("UNKNOWN-UPS");
  if (is(what, "VAR")) {
    std::string lines;
    // The loop's range keeps the temporary snapshot alive until the last variable has been
    // written.
    for (const Variable& v : snapshot_().variables)
      lines.append("VAR ").append(ups).append(" ").append(v.name).append(" ")
          .append(quoted(v.value)).append("\n");
    return list_reply("VAR " + ups, lines);
  }
  if (is(what, "RW"))
    return list_reply("RW " + ups, "");  // nothing can be set
  if (is(what, "CMD"))
    return list_reply("CMD " + ups, "");  // no instant commands
  if (is(what, "CLIENT")) {
    std::string lines;
    for (const Session* s : sessions_)
      if (s->logged_in)
        lines += "CLIENT " + identity_.ups_name + " " + s->address + "\n";  // as upsd does
    return list_reply("CLIENT " + ups, lines);
  }
  // The name is checked although the list is always empty, so that a misspelled variable gets an
  // error and not an empty answer.
  if (!snapshot_().find(words[3]))
    return error("VAR-NOT-SUPPORTED");
  // No variable is writable, so none has a set of values or a range.
  std::string upper = is(what, "ENUM") ? "ENUM" : "RANGE";
  // The keyword is answered in capitals and the names as the client wrote them: "LIST enum vantrel
  // ups.status" gives "BEGIN LIST ENUM vantrel ups.status".
  return list_reply(upper + " " + ups + " " + words[3], "");
}

}  // namespace upsd
