// The follower's requests and the reading of their replies.
#include "upsmon/follow_session.h"

#include <cstdlib>
#include <vector>

#include "upsd/upsd_protocol.h"

namespace upsmon {
namespace {

// Keeps a queue of requests to a UPS server and turns each reply line into a Reply the caller can
// act on. restart() queues the login steps and a first status request; the caller then alternates
// next_request() and take_reply(), with one request in flight at a time. A reply is read by the
// kind of the request in flight, so the order of the lines is what ties them together. After
// TlsReady the queue stands still until tls_done().
constexpr size_t kShownCharacters = 60;

// A text shorter than head is no problem: substr() cuts at the end and the comparison fails.
bool starts_with(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

/// The reply's error name ("ACCESS-DENIED") when it is an ERR line, else empty.
std::string error_of(const std::vector<std::string>& words) {
  return words.size() >= 2 && words[0] == "ERR" ? words[1] : "";
}

Reply with(Reply::Kind kind, std::string why = "") {
  Reply r;
  r.kind = kind;
  r.why = std::move(why);
  return r;
}

Reply nonsense(std::string_view line) {
  return with(Reply::Nonsense, "the server's reply makes no sense: \"" + shown(line) + "\"");
}

}  // namespace

// The order of the words does not matter, and an empty text leaves all three flags false.
UpsStatus parse_status(std::string_view words) {
  UpsStatus status;
  for (const std::string& word : upsd::split_words(words)) {
    if (word == "OB")
      status.on_battery = true;
    else if (word == "LB")
      status.low_battery = true;
    else if (word == "FSD")
      status.forced = true;
  }
  return status;
}

std::string shown(std::string_view line) {
  std::string text;
  // Bytes from 0x80 up become '?' whether char is signed or not: they are either negative, so
  // below the space, or above 0x7F.
  for (char c : line.substr(0, kShownCharacters))
    text += c >= ' ' && c < 0x7F ? c : '?';
  if (line.size() > kShownCharacters)
    text += "...";
  return text;
}

// The queue is cleared first because requests left from the old connection would otherwise go out
// before the login.
void Session::restart() {
  queue_.clear();
  in_flight_ = Kind::None;
  logged_in_ = false;
  forced_asked_ = false;
  waiting_for_tls_ = false;
  if (login_.tls)
    ask(Kind::StartTls, "STARTTLS");
  if (!login_.user.empty()) {
    ask(Kind::Username, "USERNAME " + login_.user);
    ask(Kind::Password, "PASSWORD " + upsd::quoted(login_.password));
    ask(Kind::Login, "LOGIN " + login_.ups);
    if (login_.role == Role::Primary)
      ask(Kind::Primary, "PRIMARY " + login_.ups);
  }
  // Queued behind the login steps, so it is sent after them; without a user it is the first
  // request, or the second after STARTTLS.
  ask_status();
}

void Session::ask(Kind kind, std::string line) {
  queue_.push_back({kind, std::move(line) + "\n"});
}

// Looks at the request in flight as well as the queue, so polling a slow server does not pile up
// equal requests.
bool Session::asked(Kind kind) const {
  if (in_flight_ == kind)
    return true;
  for (const Request& r : queue_)
    if (r.kind == kind)
      return true;
  return false;
}

void Session::ask_status() {
  if (!asked(Kind::Status))
    ask(Kind::Status, "GET VAR " + login_.ups + " ups.status");
}

// A flag is used here and not asked(), because it must hold after the reply has come too. Only
// restart() clears it.
void Session::ask_forced_shutdown() {
  if (login_.role != Role::Primary || forced_asked_)
    return;
  forced_asked_ = true;
  ask(Kind::Fsd, "FSD " + login_.ups);
}

void Session::ask_logins() {
  if (!asked(Kind::NumLogins))
    ask(Kind::NumLogins, "GET NUMLOGINS " + login_.ups);
}

void Session::ask_logout() {
  if (!asked(Kind::Logout))
    ask(Kind::Logout, "LOGOUT");
}

std::string Session::next_request() {
  // in_flight_ is cleared as soon as STARTTLS is answered, so the handshake needs its own test:
  // without it USERNAME would be sent before encryption has begun.
  if (awaiting() || waiting_for_tls_ || queue_.empty())
    return "";
  Request r = std::move(queue_.front());
  queue_.pop_front();
  in_flight_ = r.kind;
  return r.line;
}

Reply Session::login_step(Kind kind, std::string_view line) {
  std::vector<std::string> words = upsd::split_words(line);
  std::string error = error_of(words);
  bool ok = !words.empty() && words[0] == "OK";
  if (kind == Kind::StartTls) {
    if (ok) {
      waiting_for_tls_ = true;
      return with(Reply::TlsReady);
    }
    return error.empty() ? nonsense(line) : with(Reply::NoTls, "the server has no TLS (ERR " + error + ")");
  }
  // Put at the front, so that MASTER goes out before the status request already queued.
  // login_step() then treats its reply like the one to PRIMARY.
  if (kind == Kind::Primary && error == "UNKNOWN-COMMAND") {
    // A server from before the word PRIMARY knows the same request as MASTER.
    queue_.push_front({Kind::Master, "MASTER " + login_.ups + "\n"});
    return with(Reply::Nothing);
  }
  if (ok) {
    // A secondary is done when LOGIN is accepted, a primary only after PRIMARY or MASTER as well.
    // An OK to an earlier step reports Nothing.
    bool last_step = kind == Kind::Primary || kind == Kind::Master ||
                     (kind == Kind::Login && login_.role == Role::Secondary);
    if (!last_step)
      return with(Reply::Nothing);
    logged_in_ = true;
    return with(Reply::LoggedIn);
  }
  if (error.empty())
    return nonsense(line);
  if (error == "ACCESS-DENIED" || error == "PASSWORD-REQUIRED" || error == "USERNAME-REQUIRED")
    return with(Reply::Refused, kind == Kind::Primary || kind == Kind::Master
                                    ? "the server does not let " + login_.user +
                                          " be the UPS's primary (ERR " + error + ")"
                                    : "the server refused the login (ERR " + error +
                                          "): wrong user or password?");
  if (error == "UNKNOWN-UPS")
    return with(Reply::Refused, "the server has no UPS named " + login_.ups);
  return with(Reply::Refused, "the server refused the login (ERR " + error + ")");
}

Reply Session::take_reply(std::string_view line) {
  Kind kind = in_flight_;
  // Cleared before the reply is judged, so that next_request() can go on whatever the result is.
  in_flight_ = Kind::None;
  std::vector<std::string> words = upsd::split_words(line);
  std::string error = error_of(words);
  switch (kind) {
    case Kind::None:
      // A line that no request asked for: it cannot be matched to anything.
      return nonsense(line);
    case Kind::StartTls:
    case Kind::Username:
    case Kind::Password:
    case Kind::Login:
    case Kind::Primary:
    case Kind::Master:
      return login_step(kind, line);
    case Kind::Status: {
      // The quoted value is one word, so VAR vantrel ups.status "OB LB" has 4 words and
      // parse_status() splits the last again. The UPS name must come back spelled exactly as it
      // was sent.
      if (words.size() == 4 && words[0] == "VAR" && words[1] == login_.ups &&
          words[2] == "ups.status") {
        Reply r = with(Reply::Status);
        r.status = parse_status(words[3]);
        return r;
      }
      if (error == "DATA-STALE")
        return with(Reply::Stale, "the server has no fresh data from the UPS");
      if (error == "UNKNOWN-UPS")
        return with(Reply::Refused, "the server has no UPS named " + login_.ups);
      if (!error.empty())
        return with(Reply::Refused, "the server does not give the UPS's status (ERR " + error +
                                        ")");
      return nonsense(line);
    }
    case Kind::Fsd:
      // Only the start is compared, as text may follow the OK.
      if (starts_with(line, "OK"))
        return with(Reply::ForcedSet);
      if (!error.empty())
        return with(Reply::Problem, "the server did not set the forced shutdown (ERR " + error +
                                        ")");
      return nonsense(line);
    case Kind::NumLogins: {
      char* end = nullptr;
      if (words.size() == 3 && words[0] == "NUMLOGINS" && words[1] == login_.ups) {
        long n = std::strtol(words[2].c_str(), &end, 10);
        // The whole word must be a number: "3x" leaves end at the x and fails. The upper limit
        // also makes the cast to int lossless.
        if (end && *end == '\0' && n >= 0 && n < 1000000) {
          Reply r = with(Reply::Logins);
          r.logins = static_cast<int>(n);
          return r;
        }
      }
      if (!error.empty())
        return with(Reply::Problem, "the server does not count its clients (ERR " + error + ")");
      return nonsense(line);
    }
    case Kind::Logout:
      // An error counts as logged out too.
      if (starts_with(line, "OK") || !error.empty())
        return with(Reply::LoggedOut);
      return nonsense(line);
  }
  return nonsense(line);
}

}  // namespace upsmon
