// The UPS server's sockets in this process, served by the host loop's own wait: requests split
// across reads, the bounds on lines, connections, idle time and unread replies, and logins that
// end with their connection.
#include "upsd/host/upsd_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/host/host_events.h"

namespace {

using Clock = std::chrono::steady_clock;

// The 200-character value makes a LIST VAR reply far longer than its 16-byte request, which the
// never-reading client's test needs to pile up unsent bytes.
upsd::Snapshot snapshot() {
  upsd::Snapshot s;
  s.variables = {{"ups.status", "OL", "UPS status", false},
                 {"vantrel.light.reason", std::string(200, 'x'), "Why", false}};
  return s;
}

upsd::Identity identity() {
  upsd::Identity id;
  id.ups_name = "office";
  id.users = {{"mon", "pw"}};
  return id;
}

// Server and clients share one thread: the server only makes progress while a test runs the host
// loop through serve_until or serve_for. A blocking read on a client socket would therefore wait
// for a reply that nobody is producing.
class UpsServer : public ::testing::Test {
 protected:
  // The limits are tightened before the server is built from them, so that the tests reach each
  // bound with few connections, about a second of silence and a few kilobytes of replies.
  void SetUp() override {
    limits.connections = 3;
    limits.idle_seconds = 1;
    limits.unsent_bytes = 8192;
    server = std::make_unique<upsd::Server>(protocol, limits);
    std::string error;
    // Port 0 lets the kernel pick a free port, which port() then gives to connect_client, so
    // parallel runs do not collide.
    ASSERT_TRUE(server->listen("127.0.0.1", 0, &error)) << error;
    ASSERT_GT(server->port(), 0);
  }
  void TearDown() override {
    for (int fd : clients) ::close(fd);
    server.reset();
    // The watched descriptors belong to the host loop, outside the fixture, so one left behind
    // would carry over into the next test. The check has to follow the server's destruction.
    EXPECT_FALSE(host::fds_watched());
  }

  // The connect completes in the kernel's listen queue, before the server has accepted anything. A
  // test that depends on connections() must serve the loop first. The descriptor stays in
  // `clients` for TearDown to close.
  int connect_client() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(server->port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    clients.push_back(fd);
    return fd;
  }
  /// Serves the loop until `done` holds or fifteen seconds have passed (a loaded machine is slow).
  bool serve_until(const std::function<bool()>& done) {
    auto deadline = Clock::now() + std::chrono::seconds(15);
    // The condition is tested before each wait, so one that already holds returns without serving.
    // The short wait brings the test round again even when no descriptor becomes ready.
    while (!done()) {
      if (Clock::now() > deadline)
        return false;
      host::wait_for_fds(0.02, -1);
    }
    return true;
  }
  void serve_for(double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) host::wait_for_fds(0.02, -1);
  }
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the test program. A failed ASSERT leaves only this helper, not the calling test.
  void send_text(int fd, const std::string& text) {
    ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(text.size()));
  }
  /// What arrives on `fd` until it ends with `end`, the server is seen closing it, or fifteen
  /// seconds; `closed` tells which.
  std::string receive(int fd, const std::string& end, bool* closed = nullptr) {
    std::string got;
    bool gone = false;
    // Reading is part of the condition, so each turn of the loop alternates one non-blocking read
    // with one round of serving.
    serve_until([&] {
      char buf[4096];
      ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0)
        got.append(buf, static_cast<size_t>(n));
      // Zero is an orderly close; an error other than "nothing yet" also counts as closed, such as
      // the reset a client gets when the server closes with input still unread.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
        gone = true;
      // An empty `end` never matches, so the read goes on until the close or the timeout.
      // Otherwise the whole text so far must finish with `end`; a match in the middle does not
      // stop it.
      return gone || (!end.empty() && got.size() >= end.size() &&
                      got.compare(got.size() - end.size(), end.size(), end) == 0);
    });
    if (closed)
      *closed = gone;
    return got;
  }
  // With the default `end`, the first read that finishes on a line end returns. A reply of several
  // lines needs its last line as `end`, or it may be cut short.
  std::string ask(int fd, const std::string& request, const std::string& end = "\n") {
    send_text(fd, request);
    return receive(fd, end);
  }

  upsd::Protocol protocol{identity(), snapshot};
  upsd::Limits limits;
  std::unique_ptr<upsd::Server> server;
  std::vector<int> clients;
};

TEST_F(UpsServer, RequestsSplitAcrossReadsAreAnsweredInOrder) {
  int c = connect_client();
  send_text(c, "VE");
  serve_for(0.2);  // nothing to answer yet: the partial line waits
  send_text(c, "R\nGET VAR off");
  EXPECT_EQ(receive(c, "server\n"), "Vantrel V1.1 UPS server\n");
  send_text(c, "ice ups.status\r\nNETVER\n");
  EXPECT_EQ(receive(c, "1.2\n"), "VAR office ups.status \"OL\"\n1.2\n");
}

TEST_F(UpsServer, LogoutAnswersAndCloses) {
  int c = connect_client();
  bool closed = false;
  send_text(c, "LOGOUT\nVER\n");
  // Sent before the loop has run, so the connection is still open here. Neither VER behind LOGOUT
  // in the same send nor this later request may be answered.
  send_text(c, "NETVER\n");
  EXPECT_EQ(receive(c, "", &closed), "OK Goodbye\n");
  EXPECT_TRUE(closed);
  EXPECT_TRUE(serve_until([&] { return server->connections() == 0; }));
}

TEST_F(UpsServer, ALineLongerThanAnyRequestEndsItsConnectionOnly) {
  int calm = connect_client();
  // The first flood has no line end, so the bound must apply while the line is still incomplete;
  // the second is a complete line that is too long.
  for (std::string flood : {std::string(600, 'A'), std::string(600, 'B') + "\n"}) {
    int c = connect_client();
    bool closed = false;
    send_text(c, flood);
    EXPECT_EQ(receive(c, "", &closed), "ERR INVALID-ARGUMENT\n");
    EXPECT_TRUE(closed);
    ::close(c);
    // Already closed above: left in the list, its number would be closed again in TearDown,
    // perhaps after another socket had taken it.
    clients.pop_back();
  }
  EXPECT_EQ(ask(calm, "VER\n"), "Vantrel V1.1 UPS server\n");
}

TEST_F(UpsServer, BinaryBytesAreAnUnknownCommandAndTheConnectionGoesOn) {
  int c = connect_client();
  // The explicit length of 13 keeps the two NUL bytes, where a plain C string would end at the
  // first.
  std::string junk("\0\x01\xfe\xff\x1b[2J\0GET\n", 13);
  EXPECT_EQ(ask(c, junk), "ERR UNKNOWN-COMMAND\n");
  EXPECT_EQ(ask(c, std::string("\xc3\xa9\n") + "VER\n", "server\n"),
            "ERR UNKNOWN-COMMAND\nVantrel V1.1 UPS server\n");
}

TEST_F(UpsServer, ConnectionsBeyondTheBoundAreClosedAtOnce) {
  int first = connect_client();
  connect_client();
  connect_client();
  // All three must be accepted first, so that the next connection is certainly the one over the
  // bound.
  ASSERT_TRUE(serve_until([&] { return server->connections() == 3; }));
  int extra = connect_client();
  bool closed = false;
  send_text(extra, "VER\n");
  EXPECT_EQ(receive(extra, "", &closed), "");
  EXPECT_TRUE(closed);
  EXPECT_EQ(ask(first, "VER\n"), "Vantrel V1.1 UPS server\n");
  ::close(first);
  EXPECT_TRUE(serve_until([&] { return server->connections() == 2; }));
  EXPECT_EQ(ask(connect_client(), "VER\n"), "Vantrel V1.1 UPS server\n");
}

TEST_F(UpsServer, ASilentConnectionIsClosedAfterTheIdleTime) {
  int silent = connect_client();
  send_text(silent, "GET VAR office");  // half a request, and then nothing
  bool closed = false;
  receive(silent, "", &closed);  // up to fifteen seconds
  EXPECT_TRUE(closed);
  EXPECT_EQ(server->connections(), 0);
}

TEST_F(UpsServer, AClientThatNeverReadsIsDroppedWhileOthersAreServed) {
  int greedy = connect_client();
  int small = 4096;
  ::setsockopt(greedy, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  int other = connect_client();
  // Each request's reply is longer than the request: the replies pile up unread.
  std::string requests;
  // One batch is 400 × 16 = 6400 bytes of requests and asks for over 80,000 bytes of replies,
  // against a bound of 8192 unsent.
  for (int i = 0; i < 400; ++i) requests += "LIST VAR office\n";
  int sent = 0;
  bool dropped = serve_until([&] {
    // The send must not block, since the server that would drain the socket runs in this same
    // thread.
    if (sent < 50 &&
        ::send(greedy, requests.data(), requests.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0)
      ++sent;
    return server->connections() == 1;
  });
  EXPECT_TRUE(dropped);
  EXPECT_EQ(ask(other, "VER\n"), "Vantrel V1.1 UPS server\n");
}

TEST_F(UpsServer, ALoginEndsWithItsConnection) {
  int secondary = connect_client();
  int watcher = connect_client();
  EXPECT_EQ(ask(secondary, "USERNAME mon\nPASSWORD pw\nLOGIN office\n", "OK\nOK\nOK\n"),
            "OK\nOK\nOK\n");
  EXPECT_EQ(ask(watcher, "GET NUMLOGINS office\n"), "NUMLOGINS office 1\n");
  EXPECT_EQ(ask(watcher, "LIST CLIENT office\n", "END LIST CLIENT office\n"),
            "BEGIN LIST CLIENT office\nCLIENT office 127.0.0.1\nEND LIST CLIENT office\n");
  ::close(secondary);
  // `secondary` was the first to connect, so it is the first entry; removing it avoids a second
  // close.
  clients.erase(clients.begin());
  EXPECT_TRUE(serve_until([&] { return protocol.logins() == 0; }));
  EXPECT_EQ(ask(watcher, "GET NUMLOGINS office\n"), "NUMLOGINS office 0\n");
}

TEST(UpsServerListen, ABadAddressOrABusyPortIsReported) {
  upsd::Protocol protocol{identity(), snapshot};
  upsd::Server a(protocol), b(protocol), c(protocol);
  std::string error;
  EXPECT_FALSE(a.listen("localhost", 0, &error));  // names are not looked up
  EXPECT_NE(error.find("numeric"), std::string::npos) << error;
  ASSERT_TRUE(b.listen("127.0.0.1", 0, &error)) << error;
  // `b` still holds its port, so the second bind to it must fail.
  EXPECT_FALSE(c.listen("127.0.0.1", b.port(), &error));
  EXPECT_NE(error.find("cannot listen on 127.0.0.1 port"), std::string::npos) << error;
}

}  // namespace

namespace {

TEST(UpsServerListen, ServesOnIpv6LoopbackToo) {
  upsd::Protocol protocol{identity(), snapshot};
  upsd::Server server(protocol);
  std::string error;
  if (!server.listen("::1", 0, &error))
    GTEST_SKIP() << "no IPv6 loopback here: " << error;
  int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  to.sin6_port = htons(static_cast<uint16_t>(server.port()));
  to.sin6_addr = in6addr_loopback;
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  const std::string requests = "USERNAME mon\nPASSWORD pw\nLOGIN office\nLIST CLIENT office\n";
  ASSERT_EQ(::send(fd, requests.data(), requests.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(requests.size()));
  std::string got;
  const std::string want =
      "OK\nOK\nOK\nBEGIN LIST CLIENT office\nCLIENT office ::1\nEND LIST CLIENT office\n";
  auto deadline = Clock::now() + std::chrono::seconds(5);
  // The loop stops on length alone; a wrong reply of the same size is caught by the comparison
  // below.
  while (got.size() < want.size() && Clock::now() < deadline) {
    host::wait_for_fds(0.02, -1);
    char buf[512];
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0)
      got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, want);
  ::close(fd);
}

}  // namespace
