// The protocol's TCP server: one listening socket and its connections, each served when the
// message loop finds it ready, never waited for.
#include "upsd/host/upsd_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/host_events.h"

namespace upsd {

using Clock = std::chrono::steady_clock;

// Accepts TCP clients, splits what they send into lines, hands each line to the protocol and sends
// the replies, with every socket non-blocking. Callbacks from the message loop drive it: the
// listening socket leads to accept_all, a client's socket to read_from or write_to, and a timer to
// close_idle. Replies gather in a connection's output buffer, and the writable watch is set only
// while some of it is unsent. Any path may end in close(), which destroys the connection, so
// callers return at once after it and callbacks find connections again by descriptor.
struct Server::Connection {
  int fd = -1;
  Session session;
  // Bytes received that do not yet make a whole line; read_from takes finished lines off the
  // front.
  std::string in;
  // Replies the socket has not yet accepted.
  std::string out;
  // Moved on by received bytes only, so sending replies does not keep a connection open.
  Clock::time_point last_heard;
  // Whether the writable watch is set now, so that watch_writes touches the loop only on a change.
  bool watching_writes = false;
};

namespace {

constexpr size_t kReadChunk = 4096;
/// Reads per readiness at most, so that a client that sends without pause still leaves the
/// loop its turn.
constexpr int kReadsPerTurn = 16;
// Clients the kernel may queue between two runs of accept_all; separate from the limit on open
// connections.
constexpr int kBacklog = 16;

std::string peer_address(const sockaddr_storage& peer) {
  char text[INET6_ADDRSTRLEN] = "";
  if (peer.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(peer).sin_addr, text, sizeof text);
  else if (peer.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr, text, sizeof text);
  return text;
}

// The port actually in use, which differs from the one asked for when that was 0. Returns 0 if the
// socket cannot tell.
int bound_port(int fd) {
  sockaddr_storage local{};
  socklen_t size = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0)
    return 0;
  if (local.ss_family == AF_INET)
    return ntohs(reinterpret_cast<sockaddr_in&>(local).sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6&>(local).sin6_port);
}

/// The idle check's clock: once a second while there are connections, stopped otherwise.
void arm(int timer_fd, bool on) {
  // An all-zero spec stops the timer, so switching off needs no fields set.
  itimerspec spec{};
  if (on) {
    spec.it_interval.tv_sec = 1;
    spec.it_value.tv_sec = 1;
  }
  ::timerfd_settime(timer_fd, 0, &spec, nullptr);
}

}  // namespace

Server::Server(Protocol& protocol, Limits limits) : protocol_(protocol), limits_(limits) {}

Server::~Server() {
  stop();
}

// The members are set only after the socket and the timer both exist, so a failed first call
// leaves nothing for stop() to close.
bool Server::listen(const std::string& address, int port, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Numeric forms only: a host name fails here instead of starting a name lookup that would block
  // the loop.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (port < 0 || port > 65535 ||
      ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
    *error = "not a numeric address and port: " + address + " port " + service;
    return false;
  }
  int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int yes = 1;
  bool ok = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0;
  // An IPv6 socket takes IPv6 clients only, so peer_address does not meet IPv4 addresses mapped
  // into IPv6.
  if (ok && found->ai_family == AF_INET6)
    ok = ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes) == 0;
  ok = ok && ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, kBacklog) == 0;
  ::freeaddrinfo(found);
  if (!ok) {
    *error = "cannot listen on " + address + " port " + service + ": " + std::strerror(errno);
    if (fd >= 0)
      ::close(fd);
    return false;
  }
  timer_fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timer_fd_ < 0) {
    *error = std::string("no timer for the idle check: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  listen_fd_ = fd;
  port_ = bound_port(fd);
  host::watch_fd(listen_fd_, host::FdWait::readable, [this] { accept_all(); });
  host::watch_fd(timer_fd_, host::FdWait::readable, [this] {
    // A timer descriptor stays readable until its 8-byte count is read. The count is not needed:
    // one check covers any number of missed seconds.
    uint64_t expirations = 0;
    [[maybe_unused]] ssize_t got = ::read(timer_fd_, &expirations, sizeof expirations);
    close_idle();
  });
  return true;
}

int Server::connections() const {
  return static_cast<int>(connections_.size());
}

// Connections go first, while the timer is still open, since closing the last one stops it.
// Descriptors are set back to -1, so a second call, such as the destructor's, does nothing.
void Server::stop() {
  while (!connections_.empty()) close(*connections_.back());
  for (int* fd : {&listen_fd_, &timer_fd_}) {
    if (*fd >= 0) {
      host::unwatch_fd(*fd);
      ::close(*fd);
      *fd = -1;
    }
  }
}

void Server::accept_all() {
  for (;;) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &size,
                       SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
      return;  // none waiting (or a client that went before it was taken)
    // Taken off the queue and closed, so that a client over the limit learns it at once instead of
    // waiting unanswered.
    if (connections() >= limits_.connections) {
      ::close(fd);
      continue;
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->session.address = peer_address(peer);
    c->last_heard = Clock::now();
    // The protocol keeps this pointer. It stays valid when the vector grows, because the vector
    // moves the owning pointer and not the connection.
    protocol_.add(&c->session);
    connections_.push_back(std::move(c));
    // Only the step from none to one starts the timer; later clients must not restart its second.
    if (connections_.size() == 1)
      arm(timer_fd_, true);
    watch_reads(fd);
  }
}

// With 4096 bytes a read and 16 reads, one turn takes at most 65536 bytes from a client. The
// connection may be gone on return.
void Server::read_from(Connection& c) {
  char chunk[kReadChunk];
  for (int turn = 0; turn < kReadsPerTurn; ++turn) {
    ssize_t got = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      close(c);  // the client has gone: its login ends with it
      return;
    }
    if (got < 0)
      break;
    // Still read and thrown away, so that the client's own closing is noticed.
    if (c.session.ending)
      continue;  // after LOGOUT nothing more is answered; the reply is on its way
    c.last_heard = Clock::now();
    c.in.append(chunk, static_cast<size_t>(got));
    size_t start = 0;
    for (size_t end; (end = c.in.find('\n', start)) != std::string::npos; start = end + 1) {
      if (end - start > limits_.line_bytes)
        break;
      // The view points into the input buffer, which must not change until the answer is made;
      // finished lines are therefore erased together after the loop.
      std::string_view line(c.in.data() + start, end - start);
      if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
      c.out += protocol_.answer(c.session, line);
      // Requests sent behind a LOGOUT are dropped unanswered.
      if (c.session.ending) {
        c.in.clear();
        write_to(c);
        return;
      }
    }
    c.in.erase(0, start);
    // A newline is left only when the loop stopped at an overlong line; otherwise the rest is one
    // unfinished line. With a limit of 512, 512 bytes may wait for their newline, and a 513th ends
    // the connection.
    if (c.in.find('\n') != std::string::npos || c.in.size() > limits_.line_bytes) {
      // A line longer than any request: the rest of the stream cannot be trusted to be lines.
      c.out += "ERR INVALID-ARGUMENT\n";
      c.session.ending = true;
      c.in.clear();
      write_to(c);
      return;
    }
    if (c.out.size() > limits_.unsent_bytes) {
      close(c);  // it asks without reading the answers
      return;
    }
  }
  write_to(c);
}

// Sends what the socket takes and leaves the rest to the writable watch. May destroy the
// connection, so callers do nothing with it afterwards.
void Server::write_to(Connection& c) {
  while (!c.out.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error here; without it SIGPIPE could end
    // the whole program.
    ssize_t sent = ::send(c.fd, c.out.data(), c.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        break;
      close(c);
      return;
    }
    c.out.erase(0, static_cast<size_t>(sent));
  }
  // A connection that is ending closes only once its last reply has been handed to the socket.
  if (c.out.empty() && c.session.ending) {
    close(c);
    return;
  }
  if (c.out.size() > limits_.unsent_bytes) {
    close(c);
    return;
  }
  watch_writes(c);
}

void Server::watch_writes(Connection& c) {
  bool want = !c.out.empty();
  if (want == c.watching_writes)
    return;
  c.watching_writes = want;
  int fd = c.fd;
  if (want) {
    host::watch_fd(fd, host::FdWait::writable, [this, fd] {
      if (Connection* c = find(fd))
        write_to(*c);
    });
    return;
  }
  // Ending one direction's watch ends both: the reading one is put back.
  host::unwatch_fd(fd);
  watch_reads(fd);
}

void Server::watch_reads(int fd) {
  // Looked up at each call: the connection may have gone since the watch was set.
  host::watch_fd(fd, host::FdWait::readable, [this, fd] {
    if (Connection* c = find(fd))
      read_from(*c);
  });
}

Server::Connection* Server::find(int fd) {
  for (auto& c : connections_)
    if (c->fd == fd)
      return c.get();
  return nullptr;
}

// The watch goes before the descriptor, whose number the next accepted client may receive. The
// session leaves the protocol before the erase frees it, and the reference is dead after that.
void Server::close(Connection& c) {
  host::unwatch_fd(c.fd);
  ::close(c.fd);
  protocol_.remove(&c.session);
  auto it =
      std::find_if(connections_.begin(), connections_.end(),
                   [&c](const std::unique_ptr<Connection>& each) { return each.get() == &c; });
  if (it != connections_.end())
    connections_.erase(it);
  if (connections_.empty() && timer_fd_ >= 0)
    arm(timer_fd_, false);
}

void Server::close_idle() {
  auto limit = std::chrono::seconds(limits_.idle_seconds);
  auto now = Clock::now();
  // Collected first, because close() erases from the vector being walked. With a limit of 60 and a
  // check each second, a silent client goes about 60 to 61 seconds after its last bytes.
  std::vector<Connection*> idle;
  for (auto& c : connections_)
    if (now - c->last_heard >= limit)
      idle.push_back(c.get());
  for (Connection* c : idle) close(*c);
}

}  // namespace upsd
