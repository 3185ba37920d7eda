// The UPS network protocol's commands and their replies.
#include "upsd/upsd_protocol.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace upsd {
namespace {

// Splits a request line into words and turns it into one reply string, leaving all sending and
// closing to the caller. Login state lives in a session that the caller owns and passes in; the
// protocol also keeps pointers to the added sessions, to count and list logins. Variables come
// from a snapshot function called when a request needs them. Requests that would change something
// are checked for form and names, then refused.
constexpr const char* kHelp =
    "Commands: HELP VER NETVER GET LIST SET INSTCMD LOGIN LOGOUT USERNAME PASSWORD STARTTLS\n";

std::string error(const char* name) {
  return std::string("ERR ") + name + "\n";
}

/// A word from the client is compared whole: a NUL byte in it is part of it.
bool is(const std::string& word, const char* name) {
  // Lengths are compared first, so a prefix such as "VE" does not match "VER". Case is ignored:
  // "ver" does.
  return word.size() == std::strlen(name) && strncasecmp(word.data(), name, word.size()) == 0;
}

/// A LIST reply: the query repeated after BEGIN and END around its lines.
std::string list_reply(const std::string& query, const std::string& lines) {
  return "BEGIN LIST " + query + "\n" + lines + "END LIST " + query + "\n";
}

/// USERNAME and PASSWORD: each is given once per connection, and never empty.
std::string set_once(const std::vector<std::string>& words, std::string* value, bool* given,
                     const std::string& what) {
  if (words.size() != 2)
    return error("INVALID-ARGUMENT");
  // A second USERNAME or PASSWORD is refused and the first value stays. A refused attempt leaves
  // the flag unset, so after an empty value the client may try again.
  if (*given)
    return error(("ALREADY-SET-" + what).c_str());
  if (words[1].empty())
    return error(("INVALID-" + what).c_str());
  *value = words[1];
  *given = true;
  return "OK\n";
}

}  // namespace

// Names must match exactly, case included. The result points into this snapshot and is valid only
// as long as it lives.
const Variable* Snapshot::find(std::string_view name) const {
  for (const Variable& v : variables)
    if (v.name == name)
      return &v;
  return nullptr;
}

// Quotes may start or end inside a word: a"b c"d gives the one word ab cd, and "" gives an empty
// word. An unclosed quote runs to the end of the line.
std::vector<std::string> split_words(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    bool in_quotes = false;
    for (; i < line.size(); ++i) {
      char c = line[i];
      // A backslash takes the next character as it is, inside quotes or out. One at the very end
      // of the line has nothing to take and stays a backslash.
      if (c == '\\' && i + 1 < line.size()) {
        word += line[++i];
      } else if (c == '"') {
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

// Undoes what split_words does: a"b becomes "a\"b", which splits back into the same text.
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

// Only the pointer is kept, so the session must stay in place until remove() is called for it.
void Protocol::add(const Session* session) {
  sessions_.push_back(session);
}

// A session that was never added is passed over without effect.
void Protocol::remove(const Session* session) {
  sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
}

int Protocol::logins() const {
  return static_cast<int>(std::count_if(sessions_.begin(), sessions_.end(),
                                        [](const Session* s) { return s->logged_in; }));
}

std::string Protocol::answer(Session& session, std::string_view line) {
  std::vector<std::string> words = split_words(line);
  // A blank line gets no reply at all, not an error.
  if (words.empty())
    return "";
  const std::string& command = words[0];
  size_t n = words.size();
  if (is(command, "VER"))
    return std::string(kServerVersion) + "\n";
  if (is(command, "NETVER") || is(command, "PROTVER"))
    return std::string(kProtocolVersion) + "\n";
  if (is(command, "HELP"))
    return kHelp;
  if (is(command, "STARTTLS"))
    return error("FEATURE-NOT-CONFIGURED");  // this server has no TLS
  if (is(command, "GET"))
    return get(words);
  if (is(command, "LIST"))
    return list(words);
  if (is(command, "USERNAME"))
    return set_once(words, &session.username, &session.has_username, "USERNAME");
  if (is(command, "PASSWORD"))
    return set_once(words, &session.password, &session.has_password, "PASSWORD");
  if (is(command, "LOGIN"))
    return login(session, words);
  if (is(command, "LOGOUT")) {
    // The login flag stays set, so logins() counts this session until the caller removes it.
    session.ending = true;
    return "OK Goodbye\n";
  }
  // The monitor is the one primary of its UPS and alone decides a shutdown: what a client
  // could change or command is refused.
  if (is(command, "MASTER") || is(command, "PRIMARY") || is(command, "FSD")) {
    if (n != 2)
      return error("INVALID-ARGUMENT");
    return known_ups(words[1]) ? error("ACCESS-DENIED") : error("UNKNOWN-UPS");
  }
  if (is(command, "SET")) {
    // Five words: SET VAR, the UPS, the variable and the value. A value with blanks must be quoted
    // or the count is wrong.
    if (n != 5 || !is(words[1], "VAR"))
      return error("INVALID-ARGUMENT");
    if (!known_ups(words[2]))
      return error("UNKNOWN-UPS");
    if (!snapshot_().find(words[3]))
      return error("VAR-NOT-SUPPORTED");
    return error("ACCESS-DENIED");
  }
  // The fourth word is an optional value for the command.
  if (is(command, "INSTCMD")) {
    if (n < 3 || n > 4)
      return error("INVALID-ARGUMENT");
    return known_ups(words[1]) ? error("CMD-NOT-SUPPORTED") : error("UNKNOWN-UPS");
  }
  return error("UNKNOWN-COMMAND");
}

// The order of the checks decides which error a client sees. A failed login keeps the name and
// password, and as neither can be given twice, another try needs a new connection.
std::string Protocol::login(Session& session, const std::vector<std::string>& words) {
  if (words.size() != 2)
    return error("INVALID-ARGUMENT");
  if (session.logged_in)
    return error("ALREADY-LOGGED-IN");
  if (!session.has_username)
    return error("USERNAME-REQUIRED");
  if (!session.has_password)
    return error("PASSWORD-REQUIRED");
  if (!known_ups(words[1]))
    return error("UNKNOWN-UPS");
  auto user = identity_.users.find(session.username);
  // An unknown user and a wrong password get the same reply; USERNAME itself answers OK to any
  // name that is not empty.
  if (user == identity_.users.end() || user->second != session.password)
    return error("ACCESS-DENIED");
  session.logged_in = true;
  return "OK\n";
}

std::string Protocol::get(const std::vector<std::string>& words) {
  size_t n = words.size();
  if (n < 3)
    return error("INVALID-ARGUMENT");
  const std::string& what = words[1];
  const std::string& ups = words[2];
  bool one_name = is(what, "NUMLOGINS") || is(what, "UPSDESC");
  bool with_variable = is(what, "VAR") || is(what, "TYPE") || is(what, "DESC");
  bool with_command = is(what, "CMDDESC");
  // The number of words must fit the kind of query: GET NUMLOGINS with a UPS is three, GET VAR
  // with a UPS and a variable is four.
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
  // Kept in a local because the pointer found next refers into it.
  Snapshot snapshot = snapshot_();
  const Variable* v = snapshot.find(words[3]);
  if (!v)
    return error("VAR-NOT-SUPPORTED");
  if (is(what, "VAR"))
    return "VAR " + ups + " " + v->name + " " + quoted(v->value) + "\n";
  if (is(what, "TYPE"))
    return "TYPE " + ups + " " + v->name + (v->number ? " NUMBER\n" : " STRING:64\n");
  return "DESC " + ups + " " + v->name + " " + quoted(v->description) + "\n";
}

std::string Protocol::list(const std::vector<std::string>& words) {
  size_t n = words.size();
  // The one LIST form without a UPS name, so it comes before the test for three words.
  if (n == 2 && is(words[1], "UPS"))
    return list_reply("UPS",
                      "UPS " + identity_.ups_name + " " + quoted(identity_.description) + "\n");
  if (n < 3)
    return error("INVALID-ARGUMENT");
  const std::string& what = words[1];
  const std::string& ups = words[2];
  bool per_ups = is(what, "VAR") || is(what, "RW") || is(what, "CMD") || is(what, "CLIENT");
  bool per_variable = is(what, "ENUM") || is(what, "RANGE");
  if (!(per_ups && n == 3) && !(per_variable && n == 4))
    return error("INVALID-ARGUMENT");
  if (!known_ups(ups))
    return error("UNKNOWN-UPS");
  if (is(what, "VAR")) {
    std::string lines;
    // The loop binds to a member of the temporary snapshot, which keeps the whole snapshot alive
    // until the last variable.
    for (const Variable& v : snapshot_().variables)
      lines += "VAR " + ups + " " + v.name + " " + quoted(v.value) + "\n";
    return list_reply("VAR " + ups, lines);
  }
  if (is(what, "RW"))
    return list_reply("RW " + ups, "");  // nothing can be set
  if (is(what, "CMD"))
    return list_reply("CMD " + ups, "");  // no instant commands
  if (is(what, "CLIENT")) {
    std::string lines;
    // Clients appear in the order they connected, not the order they logged in.
    for (const Session* s : sessions_)
      if (s->logged_in)
        lines += "CLIENT " + ups + " " + s->address + "\n";
    return list_reply("CLIENT " + ups, lines);
  }
  // Only ENUM and RANGE reach this point, and their four words were checked above, so the
  // variable's name is there.
  if (!snapshot_().find(words[3]))
    return error("VAR-NOT-SUPPORTED");
  // No variable is writable, so none has a set of values or a range.
  std::string upper = is(what, "ENUM") ? "ENUM" : "RANGE";
  // The keyword goes back in capitals however the client wrote it; the variable keeps the client's
  // spelling, which matched exactly.
  return list_reply(upper + " " + ups + " " + words[3], "");
}

}  // namespace upsd
