// The UPS server's sockets in this process, served by the host loop's own wait: requests split
// across reads, the bounds on lines, connections, idle time and unread replies, and logins that
// end with their connection.
#include "upsd/host/upsd_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/host/host_events.h"
#include "tests/host/host_test_util.h"
#include "tests/host/test_certificates.h"
#include "upsd/host/tls.h"

namespace {

using Clock = std::chrono::steady_clock;

// The second variable's 200-byte value makes the reply to the 16-byte request "LIST VAR office"
// and its newline many times longer than the request. The test with a client that never reads
// depends on that ratio to pile up unsent bytes quickly.
upsd::Snapshot snapshot() {
  upsd::Snapshot s;
  s.variables = {{"ups.status", "OL", "UPS status", false},
                 {"vantrel.light.reason", std::string(200, 'x'), "Why", false}};
  return s;
}

// The UPS name, user and password here are written out again in the requests and expected replies
// of the tests, so a change here must be made there too.
upsd::Identity identity() {
  upsd::Identity id;
  id.ups_name = "office";
  id.users = {{"mon", "pw"}};
  return id;
}

// Server and clients share one thread. The server accepts, reads, answers and times out only while
// a helper is inside host::wait_for_fds, so a test must serve the loop after sending before it can
// expect any effect. For the same reason no client call may block waiting for the server.
class UpsServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the first server exists, so that TearDown can tell whether every watch added
    // since has been removed again.
    watched_before = host::fds_watched();
    limits.connections = 3;
    // One second keeps the idle test short. Tests that need quiet connections to stay open raise
    // it and call restart(), since the limits are handed over when a server is constructed.
    limits.idle_seconds = 1;
    limits.unsent_bytes = 8192;
    restart();
  }
  /// A new server with `limits`, the clients of the last one gone.
  void restart() {
    for (int fd : clients) ::close(fd);
    clients.clear();
    // The old server is destroyed first on purpose: with the assignment below alone, the new one
    // would be constructed while the old one still existed, both using the same protocol object.
    server.reset();
    server = std::make_unique<upsd::Server>(
        protocol, limits, [this](const std::string& line) { reports.push_back(line); });
    std::string error;
    // Port 0 lets the kernel pick a free port, so tests running side by side do not collide;
    // connect_client() asks port() for the number. A failed ASSERT leaves only this function, not
    // the test that called it.
    ASSERT_TRUE(server->listen("127.0.0.1", 0, &error)) << error;
    ASSERT_GT(server->port(), 0);
  }
  /// A client that has logged in as the one user.
  int logged_in_client() {
    int fd = connect_client();
    // The three requests go out in one send, so the wait is for all three replies. With the
    // default end of one newline, receive() could return after the first "OK".
    EXPECT_EQ(ask(fd, "USERNAME mon\nPASSWORD pw\nLOGIN office\n", "OK\nOK\nOK\n"),
              "OK\nOK\nOK\n");
    return fd;
  }
  /// True once the server has closed `fd` (within fifteen seconds).
  bool closed_by_server(int fd) {
    bool closed = false;
    // An empty end switches off the text match in receive(), which then stops only on a close or
    // at its deadline. Whatever the server sent before closing is read and thrown away.
    receive(fd, "", &closed);
    return closed;
  }
  void TearDown() override {
    for (int fd : clients) ::close(fd);
    // The server must be gone before the count is compared, because its own watches would
    // otherwise still be included.
    server.reset();
    EXPECT_EQ(host::fds_watched(), watched_before) << "the server left a watch behind";
  }

  int connect_client() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(server->port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A blocking connect works here although the server runs in this thread: the kernel completes
    // it from the listen queue. The server may therefore not have accepted yet when this returns,
    // and connections() catches up only once the loop is served.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    clients.push_back(fd);
    return fd;
  }
  /// Serves the loop until `done` holds or fifteen seconds have passed (a loaded machine is slow).
  bool serve_until(const std::function<bool()>& done) {
    auto deadline = Clock::now() + std::chrono::seconds(15);
    // The condition is tested before the clock, so one that already holds returns true without
    // serving the loop. It runs once per pass, which lets callers put a read or a send inside it.
    while (!done()) {
      if (Clock::now() > deadline)
        return false;
      // The wait is short because the test's own client sockets are not watched by the loop: data
      // arriving for them would not wake it, so the condition has to be polled.
      host::wait_for_fds(0.02, -1);
    }
    return true;
  }
  // Lets time pass with the server running; a plain sleep would stop the server as well, and its
  // timeouts would not be acted on meanwhile.
  void serve_for(double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) host::wait_for_fds(0.02, -1);
  }
  void send_text(int fd, const std::string& text) {
    // The texts must fit in the socket buffers, since the server cannot read while this thread is
    // blocked in send. MSG_NOSIGNAL turns a write to a closed connection into an error instead of
    // a SIGPIPE that would end the test program.
    ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(text.size()));
  }
  /// What arrives on `fd` until it ends with `end`, the server is seen closing it, or fifteen
  /// seconds; `closed` tells which.
  std::string receive(int fd, const std::string& end, bool* closed = nullptr) {
    std::string got;
    bool gone = false;
    serve_until([&] {
      char buf[4096];
      ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0)
        got.append(buf, static_cast<size_t>(n));
      // Zero bytes is an orderly close. An error other than "nothing yet" counts as closed too,
      // because a server that closes with unread input makes the kernel send a reset, which shows
      // up here as ECONNRESET.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
        gone = true;
      // Only the tail of what has arrived is compared. With an end of one newline the wait stops
      // as soon as the text so far ends in a complete line, so a caller expecting several replies
      // must pass the ending of the last one.
      return gone || (!end.empty() && got.size() >= end.size() &&
                      got.compare(got.size() - end.size(), end.size(), end) == 0);
    });
    if (closed)
      *closed = gone;
    return got;
  }
  std::string ask(int fd, const std::string& request, const std::string& end = "\n") {
    send_text(fd, request);
    return receive(fd, end);
  }

  // Shared by each server that restart() makes, and read directly by tests through logins(). It is
  // declared before the server so that it is destroyed after it.
  upsd::Protocol protocol{identity(), snapshot};
  upsd::Limits limits;
  std::unique_ptr<upsd::Server> server;
  // In order of connection, which the tests rely on when they remove the first or last entry after
  // closing that descriptor themselves.
  std::vector<int> clients;
  size_t watched_before = 0;
  std::vector<std::string> reports;
};

// The sends cut two requests in mid-word: "VE" and "R", then "off" and "ice". The first reply must
// come while "GET VAR off" is still held back, and the line ending in "\r\n" must be taken like
// one ending in "\n".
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
  send_text(c, "NETVER\n");
  // Waiting for the close collects everything the server sent, so this also shows that neither the
  // VER in the same send nor the NETVER after it was answered.
  EXPECT_EQ(receive(c, "", &closed), "OK Goodbye\n");
  EXPECT_TRUE(closed);
  EXPECT_TRUE(serve_until([&] { return server->connections() == 0; }));
}

TEST_F(UpsServer, ALineLongerThanAnyRequestEndsItsConnectionOnly) {
  int calm = connect_client();
  // The first flood has no newline, so it must be refused while the line is still incomplete; the
  // second is a complete line that is too long. Both get one error reply before the close.
  for (std::string flood : {std::string(600, 'A'), std::string(600, 'B') + "\n"}) {
    int c = connect_client();
    bool closed = false;
    send_text(c, flood);
    EXPECT_EQ(receive(c, "", &closed), "ERR INVALID-ARGUMENT\n");
    EXPECT_TRUE(closed);
    ::close(c);
    // The descriptor was closed just above and is the last entry. Left in the list, it would be
    // closed again later, when the number might belong to something else.
    clients.pop_back();
  }
  EXPECT_EQ(ask(calm, "VER\n"), "Vantrel V1.1 UPS server\n");
}

TEST_F(UpsServer, BinaryBytesAreAnUnknownCommandAndTheConnectionGoesOn) {
  int c = connect_client();
  // The explicit length of 13 keeps the zero bytes; built from the literal alone, the string would
  // end before its first byte. The single newline makes it one line, hence one error reply.
  std::string junk("\0\x01\xfe\xff\x1b[2J\0GET\n", 13);
  EXPECT_EQ(ask(c, junk), "ERR UNKNOWN-COMMAND\n");
  EXPECT_EQ(ask(c, std::string("\xc3\xa9\n") + "VER\n", "server\n"),
            "ERR UNKNOWN-COMMAND\nVantrel V1.1 UPS server\n");
}

TEST_F(UpsServer, ConnectionsBeyondTheBoundAreClosedAtOnceWhenAllHaveLoggedIn) {
  // Long enough that no logged-in client times out during the test, which would free a place and
  // let the extra connection in.
  limits.idle_seconds = 60;
  restart();
  int first = logged_in_client();
  logged_in_client();
  logged_in_client();
  ASSERT_TRUE(serve_until([&] { return server->connections() == 3; }));
  int extra = connect_client();
  bool closed = false;
  send_text(extra, "VER\n");
  // The connect itself succeeds in the kernel, so refusal shows only as a close with no reply to
  // the VER.
  EXPECT_EQ(receive(extra, "", &closed), "");
  EXPECT_TRUE(closed);
  EXPECT_EQ(ask(first, "VER\n"), "Vantrel V1.1 UPS server\n");
  ::close(first);
  EXPECT_TRUE(serve_until([&] { return server->connections() == 2; }));
  EXPECT_EQ(ask(connect_client(), "VER\n"), "Vantrel V1.1 UPS server\n");
}

// Strangers holding every place cannot keep out a client that logs in: when all are taken, a
// new connection replaces the oldest that has not begun to log in, then the oldest that has not
// logged in; a logged-in client keeps its connection.
TEST_F(UpsServer, WhenFullANewConnectionReplacesTheOldestThatHasNotLoggedIn) {
  // With both idle limits at a minute, a connection seen closing in this test was replaced and did
  // not time out.
  limits.idle_seconds = 60;
  limits.idle_seconds_before_login = 60;
  restart();
  int secondary = logged_in_client();
  int logging_in = connect_client();
  EXPECT_EQ(ask(logging_in, "USERNAME mon\n"), "OK\n");
  int stranger = connect_client();
  EXPECT_EQ(ask(stranger, "VER\n"), "Vantrel V1.1 UPS server\n");  // busy, but no login

  // The places are held by the logged-in client, the one that has sent its name, and the stranger.
  // The stranger goes although the one logging in is older, because not having begun to log in
  // counts before age.
  int newcomer = connect_client();
  EXPECT_EQ(ask(newcomer, "VER\n"), "Vantrel V1.1 UPS server\n");
  EXPECT_TRUE(closed_by_server(stranger));
  int next = connect_client();  // the newcomer is now the one stranger
  EXPECT_EQ(ask(next, "USERNAME mon\n"), "OK\n");
  EXPECT_TRUE(closed_by_server(newcomer));
  int last = connect_client();  // none but logging-in ones: the oldest of those goes
  EXPECT_EQ(ask(last, "USERNAME mon\nPASSWORD pw\nLOGIN office\n", "OK\nOK\nOK\n"),
            "OK\nOK\nOK\n");
  EXPECT_TRUE(closed_by_server(logging_in));
  // Two logins, the first client and the last one, while three connections remain: the client that
  // only gave its name holds the third place.
  EXPECT_EQ(ask(secondary, "GET NUMLOGINS office\n"), "NUMLOGINS office 2\n");
  EXPECT_EQ(server->connections(), 3);
}

TEST_F(UpsServer, OneAddressHoldsAShareOfTheConnectionsNotLoggedIn) {
  limits.connections = 10;
  limits.per_address = 2;
  limits.idle_seconds = 60;
  limits.idle_seconds_before_login = 60;
  restart();
  int secondary = logged_in_client();  // not counted in the share
  int first = connect_client();
  int second = connect_client();
  ASSERT_TRUE(serve_until([&] { return server->connections() == 3; }));
  int third = connect_client();
  EXPECT_EQ(ask(third, "VER\n"), "Vantrel V1.1 UPS server\n");
  EXPECT_TRUE(closed_by_server(first));
  EXPECT_EQ(ask(second, "VER\n"), "Vantrel V1.1 UPS server\n");
  EXPECT_EQ(ask(secondary, "VER\n"), "Vantrel V1.1 UPS server\n");
}

TEST_F(UpsServer, WhilePlacesAreScarceAConnectionThatHasNotBegunToLogInHasAShorterIdleTime) {
  limits.idle_seconds = 4;
  limits.idle_seconds_before_login = 1;
  restart();
  int stranger = connect_client();
  EXPECT_EQ(ask(stranger, "VER\n"), "Vantrel V1.1 UPS server\n");
  // One and a half seconds of silence is past the short limit of 1 but within the long limit of 4.
  // Had the long limit gone on applying, the stranger would have had about 2.5 seconds left, which
  // the bound of 2.0 below rules out.
  serve_for(1.5);  // alone, it has the long limit
  EXPECT_EQ(server->connections(), 1);
  int secondary = logged_in_client();
  int logging_in = connect_client();
  EXPECT_EQ(ask(logging_in, "USERNAME mon\n"), "OK\n");
  auto began = Clock::now();
  EXPECT_TRUE(closed_by_server(stranger));  // now two of three places are taken
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - began).count(), 2.0);  // not 2.5 s on
  // This one arrives when the other two places are taken, so the short limit applies from the
  // start: it should go after about one second, and the upper bound of 3.0 stays below the long
  // limit of 4.
  int newcomer = connect_client();
  began = Clock::now();
  EXPECT_TRUE(closed_by_server(newcomer));
  double waited = std::chrono::duration<double>(Clock::now() - began).count();
  EXPECT_GT(waited, 0.8);
  EXPECT_LT(waited, 3.0);
  // The logged-in client and the one that has sent its name have both been silent longer than the
  // short limit and are still connected, so that limit does not apply to them.
  EXPECT_EQ(server->connections(), 2);
  EXPECT_EQ(ask(secondary, "VER\n"), "Vantrel V1.1 UPS server\n");
  EXPECT_EQ(ask(logging_in, "VER\n"), "Vantrel V1.1 UPS server\n");
}

/// The timer of the server's loop, as the kernel reports it: its next expiry and interval in
/// seconds, from /proc/self/fdinfo (the one timerfd of this process).
std::pair<double, double> server_timer() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // With an error code, a descriptor whose link cannot be read is skipped; the overload without
    // one would throw.
    std::error_code error;
    auto target = std::filesystem::read_symlink(entry.path(), error);
    if (error || target.string() != "anon_inode:[timerfd]")
      continue;
    std::string info = host_test::read_file("/proc/self/fdinfo/" + entry.path().filename().string());
    // Reads the pair of seconds and nanoseconds after a key: "it_value: (59, 500000000)" gives
    // 59.5. A missing key gives -1, which cannot pass for the interval of zero that the test
    // expects.
    auto seconds = [&](const char* key) {
      size_t at = info.find(key);
      if (at == std::string::npos)
        return -1.0;
      long s = 0, ns = 0;
      std::sscanf(info.c_str() + at + std::strlen(key), " (%ld, %ld)", &s, &ns);
      return s + ns / 1e9;
    };
    return {seconds("it_value:"), seconds("it_interval:")};
  }
  return {-1, -1};
}

TEST_F(UpsServer, ClientsThatPollWakeTheServerOnlyForTheNextIdleDeadline) {
  limits.idle_seconds = 60;
  limits.idle_seconds_before_login = 60;
  restart();
  int secondary = logged_in_client();
  // Five polls with pauses of 0.2 seconds take about one second, so some 59 of the 60 seconds
  // should remain on the timer. The bound of 55 leaves room for a slow machine.
  for (int poll = 0; poll < 5; ++poll) {
    EXPECT_EQ(ask(secondary, "GET VAR office ups.status\n"), "VAR office ups.status \"OL\"\n");
    serve_for(0.2);
  }
  auto [next, interval] = server_timer();
  EXPECT_EQ(interval, 0.0);  // never a ticking timer
  EXPECT_GT(next, 55.0);     // the connection's idle limit, a minute after it came
  ::close(secondary);
  clients.clear();
  ASSERT_TRUE(serve_until([&] { return server->connections() == 0; }));
}

TEST_F(UpsServer, FailedLoginsAreSlowedPerAddressAndToldOnceInAWhileWithACount) {
  limits.connections = 6;
  limits.idle_seconds = 60;
  limits.first_login_delay = 0.4;
  limits.longest_login_delay = 1.6;
  limits.report_seconds = 10;
  restart();
  int other = logged_in_client();
  int guesser = connect_client();
  // A wrong password is accepted with OK; it is judged only at LOGIN. The connection keeps the
  // name and password, so the loop below repeats the LOGIN line alone.
  ASSERT_EQ(ask(guesser, "USERNAME mon\nPASSWORD wrong-guess\n", "OK\nOK\n"), "OK\nOK\n");
  std::vector<double> delays;
  for (int attempt = 0; attempt < 4; ++attempt) {
    auto began = Clock::now();
    send_text(guesser, "LOGIN office\n");
    // While the guesser waits, others are answered at once.
    EXPECT_EQ(ask(other, "VER\n"), "Vantrel V1.1 UPS server\n");
    // The bound is below the shortest delay of 0.4 seconds, so the delay cannot be holding up the
    // whole loop.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - began).count(), 0.3);
    EXPECT_EQ(receive(guesser, "\n"), "ERR ACCESS-DENIED\n");
    delays.push_back(std::chrono::duration<double>(Clock::now() - began).count());
  }
  // The delay starts at 0.4, doubles with each failure to 0.8 and 1.6, and stays at the longest
  // delay of 1.6.
  const double want[] = {0.4, 0.8, 1.6, 1.6};
  for (size_t i = 0; i < delays.size(); ++i) {
    EXPECT_GT(delays[i], want[i] - 0.05) << i;
    EXPECT_LT(delays[i], want[i] + 0.5) << i;
  }
  // A new connection from the address waits as long: the count is the address's.
  int again = connect_client();
  auto began = Clock::now();
  EXPECT_EQ(ask(again, "USERNAME root\nPASSWORD x\nLOGIN office\n", "DENIED\n"),
            "OK\nOK\nERR ACCESS-DENIED\n");
  EXPECT_GT(std::chrono::duration<double>(Clock::now() - began).count(), 1.5);

  // The first of the five failures is told at once. The other four, three as "mon" and one as
  // "root", are only counted until the ten-second report interval is over. The delays add up to
  // about 6 seconds, so the wait below lasts roughly 4 more.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "UPS server: failed login as \"mon\" from 127.0.0.1");
  ASSERT_TRUE(serve_until([&] { return reports.size() == 2; }));
  EXPECT_EQ(reports[1],
            "UPS server: 4 failed logins from 127.0.0.1 since the last report, the last as "
            "\"root\"");
  for (const std::string& line : reports) EXPECT_EQ(line.find("wrong-guess"), std::string::npos);

  // A login that succeeds ends the address's run of failures.
  ::close(again);
  clients.pop_back();
  EXPECT_EQ(ask(logged_in_client(), "VER\n"), "Vantrel V1.1 UPS server\n");
  int later = connect_client();
  began = Clock::now();
  EXPECT_EQ(ask(later, "USERNAME mon\nPASSWORD no\nLOGIN office\n", "DENIED\n"),
            "OK\nOK\nERR ACCESS-DENIED\n");
  // After the successful login the delay is back to 0.4 seconds; had the run continued, it would
  // have been 1.6, above this bound.
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - began).count(), 1.2);
}

TEST_F(UpsServer, ASilentConnectionIsClosedAfterTheIdleTime) {
  int silent = connect_client();
  // The unfinished line must not keep the connection open: the idle limit applies with a request
  // half received.
  send_text(silent, "GET VAR office");  // half a request, and then nothing
  bool closed = false;
  receive(silent, "", &closed);  // up to fifteen seconds
  EXPECT_TRUE(closed);
  EXPECT_EQ(server->connections(), 0);
}

TEST_F(UpsServer, AClientThatNeverReadsIsDroppedWhileOthersAreServed) {
  int greedy = connect_client();
  // A small receive buffer makes the replies back up into the server soon, where the limit of 8192
  // unsent bytes applies, instead of resting in the kernel on the client's side.
  int small = 4096;
  ::setsockopt(greedy, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  int other = connect_client();
  // Each request's reply is longer than the request: the replies pile up unread.
  std::string requests;
  for (int i = 0; i < 400; ++i) requests += "LIST VAR office\n";
  int sent = 0;
  // One batch of 6400 bytes is offered per pass, at most 50 in all. The send must not block: the
  // server stops reading when this thread stops. Once 8192 bytes are exceeded, about 41 replies
  // beyond what the kernel holds, only the other client should remain.
  bool dropped = serve_until([&] {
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
  // The closed client was the first to connect, so it is the first entry. It went without a
  // LOGOUT, and the close alone has to end its login.
  clients.erase(clients.begin());
  EXPECT_TRUE(serve_until([&] { return protocol.logins() == 0; }));
  EXPECT_EQ(ask(watcher, "GET NUMLOGINS office\n"), "NUMLOGINS office 0\n");
}

// STARTTLS on the server: the reply in the clear, then the handshake on the same connection,
// and the protocol inside it.
class UpsServerTls : public UpsServer {
 protected:
  // Replaces the base SetUp without calling it, so it records the watch count itself for the
  // inherited TearDown, and connections and unsent bytes keep their defaults.
  void SetUp() override {
    watched_before = host::fds_watched();
    ASSERT_EQ(certs->error, "");
    upsd::Identity id = identity();
    id.tls = true;
    // Must come before restart(), so that the first server is made with a protocol that offers
    // TLS.
    protocol = upsd::Protocol(id, snapshot);
    std::string error;
    server_side = tls::Context::server({certs->server_cert, certs->server_key, ""}, &error);
    client_side = tls::Context::client({certs->ca, "", ""}, &error);
    ASSERT_TRUE(server_side && client_side) << error;
    limits.idle_seconds = 60;
    restart();
    // The server gets a plain pointer, so the context must outlive it. TearDown destroys the
    // server before this class's members go. A further restart() would make a server without TLS
    // until this is called again.
    server->use_tls(server_side.get());
  }
  /// A client session on `fd`, which is made non-blocking: this thread serves the loop too.
  std::unique_ptr<tls::Session> client_session(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string error;
    auto session = client_side->connect(fd, "127.0.0.1", &error);
    // ASSERT cannot be used in a function that returns a value, so a failure is recorded here and
    // a null session returned; callers must check it before use.
    EXPECT_TRUE(session) << error;
    return session;
  }
  /// The handshake of a client session, the loop served meanwhile.
  tls::Io handshake(tls::Session& session) {
    tls::Io r = tls::Io::want_read;
    // Each pass takes one client step and then serves the loop, which gives the server its turn. A
    // failed handshake ends the wait as well, so the caller must compare the result with done.
    serve_until([&] {
      r = session.handshake();
      return r != tls::Io::want_read && r != tls::Io::want_write;
    });
    return r;
  }
  void send_secret(tls::Session& session, const std::string& text) {
    size_t sent = 0;
    ASSERT_EQ(session.write(text.data(), text.size(), &sent), tls::Io::done);
    ASSERT_EQ(sent, text.size());
  }
  /// What arrives over TLS until it ends with `end` or fifteen seconds have passed.
  std::string receive_secret(tls::Session& session, const std::string& end) {
    std::string got;
    serve_until([&] {
      char buf[512];
      size_t n = 0;
      // A result other than done, including "nothing yet", adds no text and the loop goes on, so a
      // session that has ended is noticed only by the deadline.
      if (session.read(buf, sizeof buf, &n) == tls::Io::done)
        got.append(buf, n);
      return got.size() >= end.size() && got.compare(got.size() - end.size(), end.size(), end) == 0;
    });
    return got;
  }

  const host_test::Certificates* certs = &host_test::shared_certificates();
  std::unique_ptr<tls::Context> server_side, client_side;
};

TEST_F(UpsServerTls, StartTlsThenTheProtocolInsideIt) {
  int c = connect_client();
  EXPECT_EQ(ask(c, "STARTTLS\n"), "OK STARTTLS\n");
  auto session = client_session(c);
  ASSERT_TRUE(session);
  ASSERT_EQ(handshake(*session), tls::Io::done) << session->error();
  // The STARTTLS sent inside TLS must draw an error and leave the connection usable, which the
  // reply to the request after it shows.
  send_secret(*session, "USERNAME mon\nPASSWORD pw\nLOGIN office\nSTARTTLS\nGET VAR office ups.status\n");
  EXPECT_EQ(receive_secret(*session, "\"OL\"\n"),
            "OK\nOK\nOK\nERR ALREADY-SSL-MODE\nVAR office ups.status \"OL\"\n");
  EXPECT_EQ(protocol.logins(), 1);
  send_secret(*session, "LOGOUT\n");
  EXPECT_EQ(receive_secret(*session, "Goodbye\n"), "OK Goodbye\n");
  EXPECT_TRUE(serve_until([&] { return server->connections() == 0; }));
}

TEST_F(UpsServerTls, WhatCameInTheClearBeforeTheHandshakeIsNotAnswered) {
  int c = connect_client();
  // All three lines arrive together, but only the first may be answered. A clear-text reply to one
  // of the others would also land in the middle of the handshake below and break it.
  EXPECT_EQ(ask(c, "STARTTLS\nUSERNAME injected\nVER\n"), "OK STARTTLS\n");
  auto session = client_session(c);
  ASSERT_TRUE(session);
  ASSERT_EQ(handshake(*session), tls::Io::done) << session->error();
  send_secret(*session, "USERNAME mon\nNETVER\n");
  EXPECT_EQ(receive_secret(*session, "1.2\n"), "OK\n1.2\n");  // the name was not set before
}

TEST_F(UpsServerTls, AFailedHandshakeEndsThatConnectionOnlyAndIsTold) {
  int calm = logged_in_client();
  int c = connect_client();
  EXPECT_EQ(ask(c, "STARTTLS\n"), "OK STARTTLS\n");
  // Plain text where the server expects the client's first TLS message makes the handshake fail.
  send_text(c, std::string("GET VAR office ups.status\n") + std::string(600, 'x'));
  EXPECT_TRUE(closed_by_server(c));
  ASSERT_EQ(reports.size(), 1u);
  // Searching backwards from position 0 tests for a prefix; what follows it in the message is left
  // open.
  EXPECT_EQ(reports[0].rfind("UPS server: TLS with 127.0.0.1: TLS handshake failed", 0), 0u)
      << reports[0];
  EXPECT_EQ(ask(calm, "VER\n"), "Vantrel V1.1 UPS server\n");
}

TEST(UpsServerListen, ABadAddressOrABusyPortIsReported) {
  upsd::Protocol protocol{identity(), snapshot};
  upsd::Server a(protocol), b(protocol), c(protocol);
  std::string error;
  EXPECT_FALSE(a.listen("localhost", 0, &error));  // names are not looked up
  EXPECT_NE(error.find("numeric"), std::string::npos) << error;
  ASSERT_TRUE(b.listen("127.0.0.1", 0, &error)) << error;
  // The second server still holds the port the kernel gave it, so a third one asking for that same
  // number must fail.
  EXPECT_FALSE(c.listen("127.0.0.1", b.port(), &error));
  EXPECT_NE(error.find("cannot listen on 127.0.0.1 port"), std::string::npos) << error;
}

}  // namespace

namespace {

TEST(UpsServerListen, ServesOnIpv6LoopbackToo) {
  upsd::Protocol protocol{identity(), snapshot};
  upsd::Server server(protocol);
  std::string error;
  // A machine without IPv6 loopback is no fault of the server, so a failed listen skips the test.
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
  // The expected text is known exactly, so its length ends the wait. A short or missing reply runs
  // to the deadline, and the comparison then shows what did arrive.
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
