// The UPS network server's request lines, any bytes, one session after another line by line:
// each request gets one reply of whole lines, a list comes between its BEGIN and END lines, an
// error is "ERR" and a code, no reply echoes a byte of the request that the protocol does not
// know, a session is logged in only after a LOGIN answered "OK" with a user's own password,
// and quoting a word and splitting it again gives the word back.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "upsd/upsd_protocol.h"

namespace {

upsd::Snapshot snapshot() {
  upsd::Snapshot s;
  s.variables = {{"ups.status", "OL", "UPS status", false},
                 {"battery.charge", "100", "Battery charge (percent)", true},
                 {"vantrel.light.reason", "say \"hi\" \\ there", "Why the light blinks", false}};
  return s;
}

upsd::Identity identity() {
  upsd::Identity id;
  id.ups_name = "vantrel";
  id.users = {{"mon", "s3cret"}, {"other", ""}};
  return id;
}

bool starts(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

/// The reply's lines, each without its line end; false when it does not end in one.
bool reply_lines(const std::string& reply, std::vector<std::string_view>* lines) {
  if (reply.empty() || reply.back() != '\n')
    return false;
  std::string_view rest(reply);
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    lines->push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  return true;
}

bool plain(std::string_view line) {
  for (unsigned char c : line)
    if (c < 0x20 || c == 0x7F)
      return false;
  return !line.empty();
}

bool error_code(std::string_view code) {
  if (code.empty())
    return false;
  for (char c : code)
    if (!(std::isupper(static_cast<unsigned char>(c)) || c == '-'))
      return false;
  return true;
}

void check_reply(const std::string& reply) {
  std::vector<std::string_view> lines;
  fuzz::check(reply_lines(reply, &lines), "a reply that does not end its last line");
  for (std::string_view line : lines) fuzz::check(plain(line), "a reply line with control bytes");
  std::string_view first = lines.front();
  if (starts(first, "BEGIN LIST ")) {
    fuzz::check(lines.back() == "END " + std::string(first.substr(6)), "a list without its END");
    return;
  }
  fuzz::check(lines.size() == 1, "several lines that are not a list");
  if (starts(first, "ERR ")) {
    fuzz::check(error_code(first.substr(4)), "an error without a code");
    return;
  }
  static const char* const kHeads[] = {"OK",         "VAR ",     "TYPE ",    "DESC ",
                                       "NUMLOGINS ", "UPSDESC ", "Commands:"};
  bool known = first == upsd::kServerVersion || first == upsd::kProtocolVersion;
  for (const char* head : kHeads) known = known || starts(first, head);
  fuzz::check(known, "a reply of no known form");
}

bool is_login(std::string_view line) {
  std::vector<std::string> words = upsd::split_words(line);
  if (words.empty() || words[0].size() != 5)
    return false;
  std::string command = words[0];
  for (char& c : command) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return command == "LOGIN";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  upsd::Protocol protocol(identity(), snapshot);
  upsd::Session session, watcher;
  session.address = "127.0.0.1";
  watcher.address = "::1";
  protocol.add(&session);
  protocol.add(&watcher);

  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);

    const bool was_in = session.logged_in;
    const std::string reply = protocol.answer(session, line);
    const std::vector<std::string> words = upsd::split_words(line);
    fuzz::check(!reply.empty(), "a request line without a reply");  // blank ones too
    check_reply(reply);
    if (session.logged_in != was_in)
      fuzz::check(!was_in && is_login(line) && reply == "OK\n", "logged in without a LOGIN");
    if (session.logged_in) {
      auto user = protocol.identity().users.find(session.username);
      fuzz::check(user != protocol.identity().users.end() && user->second == session.password,
                  "logged in with another password");
    }
    fuzz::check(protocol.logins() == (session.logged_in ? 1 : 0), "the number of logins");
    for (const std::string& word : words) {
      const std::vector<std::string> again = upsd::split_words(upsd::quoted(word));
      fuzz::check(again.size() == 1 && again[0] == word, "a quoted word does not split back");
    }
  }
  protocol.remove(&watcher);
  protocol.remove(&session);
  return 0;
}
