// The same request lines to our server and to Debian's upsd (over dummy-ups, with the same UPS,
// variables and user), each on its own connection in the same order: where a client notices
// (names in any case, blank lines, the errors before and after a login and their order), the
// replies are byte for byte the same.
//
// Left out on purpose, as they differ by design: VER, NETVER and HELP (the server and protocol
// it names), what LIST VAR, LIST RW, LIST CMD and GET TYPE list (the monitor's own variables,
// none writable, no commands), GET DESC and GET CMDDESC of what does not exist (upsd makes up a
// description), and extra words after a complete GET or LIST (upsd ignores them).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "platform/host/host_events.h"
#include "tests/host/host_test_util.h"
#include "tests/host/nut_peers.h"
#include "upsd/host/upsd_server.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUpsName = "vantrel";
constexpr const char* kDescription = "APC BackUPS 400 watched by Vantrel";

upsd::Snapshot same_variables() {
  upsd::Snapshot s;
  s.variables = {{"device.type", "ups", "Device type", false},
                 {"ups.mfr", "APC", "UPS manufacturer", false},
                 {"ups.status", "OL", "UPS status", false}};
  return s;
}
constexpr const char* kDummyVariables = "device.type: ups\nups.mfr: APC\nups.status: OL\n";

/// One connection to a server, one request at a time: each request is followed by VER, whose
/// reply ends what answers the request.
class Client {
 public:
  explicit Client(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    if (connected_)
      version_ = ask_raw("VER\n", "\n");
  }
  ~Client() { ::close(fd_); }
  bool connected() const { return connected_; }
  /// The reply to `line`; "(closed)" at the end when the server closed the connection. LOGOUT
  /// goes alone: upsd goes on answering what follows it in the same read.
  std::string ask(const std::string& line) {
    if (strcasecmp(line.c_str(), "LOGOUT") == 0)
      return ask_raw(line + "\n", "(never)");
    std::string got = ask_raw(line + "\nVER\n", version_);
    if (got.size() >= version_.size() &&
        got.compare(got.size() - version_.size(), version_.size(), version_) == 0)
      got.resize(got.size() - version_.size());
    return got;
  }

 private:
  /// What comes after sending `text`, until it ends with `end`, the server closes, or ten seconds
  /// pass; our server is served by this thread's loop meanwhile.
  std::string ask_raw(const std::string& text, const std::string& end) {
    [[maybe_unused]] ssize_t sent = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
    std::string got;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      char buf[4096];
      ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0)
        got.append(buf, static_cast<size_t>(n));
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
        return got + "(closed)";  // reset, when the server left the marker unread
      if (got.size() >= end.size() && got.compare(got.size() - end.size(), end.size(), end) == 0)
        break;
      host::wait_for_fds(0.002, -1);
    }
    return got;
  }

  int fd_ = -1;
  bool connected_ = false;
  std::string version_;
};

/// Request lines sent one after the other on one connection.
struct Conversation {
  const char* what;
  std::vector<std::string> lines;
};

const Conversation kConversations[] = {
    {"before a login",
     {"", "   ", "\t", "VER x", "HELP x", "NETVER x", "LOGOUT x", "FOO", "GET", "LIST",
      "get var vantrel ups.status", "GET VAR VANTREL UPS.STATUS", "Get Var Vantrel Ups.Status",
      "GET VAR vantrel nope", "GET VAR nope ups.status", "GET VAR vantrel", "GET FOO vantrel x",
      "GET UPSDESC VANTREL", "GET UPSDESC nope", "GET UPSDESC", "GET NUMLOGINS Vantrel",
      "GET NUMLOGINS", "GET TYPE nope x", "GET TYPE vantrel nope", "GET CMDDESC nope x",
      "GET CMDDESC vantrel", "LIST UPS", "list ups", "LIST CLIENT VANTREL", "LIST CLIENT",
      "LIST CLIENT nope", "LIST VAR", "LIST VAR nope", "LIST FOO vantrel", "LIST CMD nope",
      "LIST ENUM vantrel", "LIST ENUM vantrel nope", "LIST ENUM VANTREL UPS.STATUS",
      "LIST RANGE vantrel ups.status", "LIST RANGE nope x", "GET VAR \"vantrel\" \"ups.status\"",
      "\"GET\" VAR vantrel ups.status", "GET VAR vantrel ups\\.status", "STARTTLS", "starttls x",
      "SET", "SET VAR", "SET VAR vantrel ups.status x", "SET VAR nope x y", "INSTCMD",
      "INSTCMD nope x", "INSTCMD vantrel load.off", "FSD", "FSD nope", "FSD vantrel",
      "fsd VANTREL", "PRIMARY", "PRIMARY vantrel", "MASTER vantrel", "LOGIN", "LOGIN nope",
      "LOGIN vantrel", "USERNAME", "USERNAME a b", "PASSWORD", "PASSWORD a b", "logout"}},
    {"with a user name only",
     {"USERNAME mon", "SET VAR vantrel ups.status x", "SET", "INSTCMD vantrel x", "FSD vantrel",
      "PRIMARY vantrel", "MASTER", "LOGIN vantrel", "LOGIN", "USERNAME again", "USERNAME"}},
    {"with a wrong password",
     {"PASSWORD wrong", "LOGIN vantrel", "USERNAME mon", "PASSWORD again", "SET",
      "SET VAR vantrel ups.status x", "SET VAR nope x y", "SET FOO vantrel ups.status x",
      "INSTCMD", "INSTCMD vantrel", "INSTCMD nope x", "INSTCMD vantrel x", "FSD", "FSD nope",
      "FSD vantrel", "FSD vantrel x", "PRIMARY nope", "PRIMARY vantrel", "MASTER VANTREL",
      "LOGIN", "LOGIN a b", "LOGIN nope", "LOGIN vantrel", "GET NUMLOGINS vantrel", "LOGOUT"}},
    {"logged in",
     {"USERNAME mon", "PASSWORD pw", "LOGIN VANTREL", "LOGIN vantrel", "LOGIN", "LOGIN nope",
      "GET NUMLOGINS vantrel", "LIST CLIENT vantrel", "LIST CLIENT Vantrel", "FSD", "FSD nope",
      "FSD vantrel", "PRIMARY vantrel", "MASTER vantrel", "SET VAR nope x y",
      "SET VAR vantrel ups.status OB", "INSTCMD", "INSTCMD nope x", "INSTCMD vantrel x",
      "USERNAME x", "PASSWORD y", "", "LOGOUT"}},
};

TEST(UpsdDifferential, RequestLinesGetTheRepliesOfDebiansUpsd) {
  for (const char* program : {host_test::kNutUpsd, host_test::kNutDummyUps})
    if (::access(program, X_OK) != 0)
      GTEST_SKIP() << program << " is not installed (Debian's nut-server package)";
  host_test::TempDir folder;
  host_test::NutUpsd theirs(folder.path(), kUpsName, kDescription, kDummyVariables, "mon", "pw");
  ASSERT_GT(theirs.port(), 0) << theirs.error();
  // upsd says WAIT until the driver's first data have come.
  auto deadline = Clock::now() + std::chrono::seconds(15);
  while (Client(theirs.port()).ask("GET VAR vantrel ups.status") != "VAR vantrel ups.status \"OL\"\n" &&
         Clock::now() < deadline)
    ::usleep(100000);

  upsd::Identity identity;
  identity.ups_name = kUpsName;
  identity.description = kDescription;
  identity.users = {{"mon", "pw"}};
  upsd::Protocol protocol(identity, same_variables);
  upsd::Limits limits;
  limits.first_login_delay = 0.01;
  upsd::Server ours(protocol, limits, [](const std::string&) {});
  std::string error;
  ASSERT_TRUE(ours.listen("127.0.0.1", 0, &error)) << error;

  int compared = 0;
  for (const Conversation& conversation : kConversations) {
    Client to_ours(ours.port()), to_theirs(theirs.port());
    ASSERT_TRUE(to_ours.connected() && to_theirs.connected());
    for (const std::string& line : conversation.lines) {
      EXPECT_EQ(to_ours.ask(line), to_theirs.ask(line))
          << conversation.what << ", request \"" << line << "\"";
      ++compared;
    }
  }
  EXPECT_GT(compared, 100);
}

}  // namespace
