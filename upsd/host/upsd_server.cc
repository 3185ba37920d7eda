// The protocol's TCP server: one listening socket and its connections, each served when the
// message loop finds it ready, never waited for. One timer, set to the next moment something is
// due (an idle connection, a delayed reply, a log line, accepting again), and never ticking.
#include "upsd/host/upsd_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/host/host_events.h"
#include "upsd/host/tls.h"

namespace upsd {

struct Server::Connection {
  int fd = -1;
  Session session;
  std::string in;
  std::string out;
  Clock::time_point last_heard;
  /// A failed login's reply waits until then, and nothing more of the connection is read.
  bool held = false;
  Clock::time_point held_until;
  std::string held_reply;
  std::unique_ptr<tls::Session> tls;
  bool handshaking = false;
  bool tls_wants_write = false;  ///< the handshake or a read waits for the socket to take bytes
  bool reads_watched = false;
  bool writes_watched = false;
};

namespace {

constexpr size_t kReadChunk = 4096;
/// Reads per readiness at most, so that a client that sends without pause still leaves the
/// loop its turn.
constexpr int kReadsPerTurn = 16;
/// Connections taken per readiness of the listener at most, for the same reason.
constexpr int kAcceptsPerTurn = 64;
constexpr int kBacklog = 16;
/// How long the listener is left alone when no descriptor is free.
constexpr auto kAcceptPause = std::chrono::seconds(1);
/// An address's failures are forgotten this long after its last one.
constexpr auto kForgetFailures = std::chrono::minutes(10);
constexpr size_t kMostAddressesRemembered = 1024;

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

/// The descriptors this process may have open.
long descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return 1L << 20;
  return static_cast<long>(limit.rlim_cur);
}

bool would_block(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

/// A name from a client as a log line may show it: printable ASCII, at most 32 characters.
std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text.substr(0, 32)) out += (c >= ' ' && c < 0x7F && c != '"') ? c : '?';
  return text.size() > 32 ? out + "..." : out;
}

void default_report(const std::string& line) {
  std::fprintf(stderr, "vantrel: %s\n", line.c_str());
}

}  // namespace

Server::Server(Protocol& protocol, Limits limits, std::function<void(const std::string&)> report)
    : protocol_(protocol), limits_(limits), report_(report ? std::move(report) : default_report) {}

Server::~Server() {
  stop();
}

bool Server::listen(const std::string& address, int port, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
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
  host::watch_fd(timer_fd_, host::FdWait::readable, [this] { on_deadline(); });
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

// ---- Taking connections -----------------------------------------------------------------------

void Server::accept_all() {
  long limit = descriptor_limit();
  for (int taken = 0; taken < kAcceptsPerTurn; ++taken) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &size,
                       SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      int error = errno;
      if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
        if (make_room_out_of_descriptors(error))
          continue;  // its descriptor takes the one waiting
        pause_accepting(error);
      }
      if (error == ECONNABORTED || error == EINTR || error == EPROTO)
        continue;  // a client that went before it was taken
      return;      // none waiting
    }
    if (fd >= limit - limits_.spare_descriptors && !make_room_out_of_descriptors(EMFILE)) {
      ::close(fd);  // the descriptors left are the monitor's own
      pause_accepting(EMFILE);
      return;
    }
    std::string address = peer_address(peer);
    if (!make_room_for(address)) {
      ::close(fd);
      continue;
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->session.address = address;
    c->last_heard = Clock::now();
    protocol_.add(&c->session);
    connections_.push_back(std::move(c));
    watch(*connections_.back());
    rearm();  // one more may make the others' limits shorter
  }
}

/// Closes the connection a new one from `address` replaces, if one must go: that address's
/// oldest not logged in when it has its share, else when all are taken the oldest that has not
/// begun to log in, else the oldest not logged in. False when every connection is logged in.
bool Server::make_room_for(const std::string& address) {
  Connection* own_oldest = nullptr;
  int own = 0;
  for (auto& c : connections_) {
    if (c->session.logged_in || c->session.address != address)
      continue;
    if (own++ == 0)
      own_oldest = c.get();
  }
  if (own_oldest && own >= limits_.per_address) {
    close(*own_oldest);
    return true;
  }
  if (connections() < limits_.connections)
    return true;
  return close_one_not_logged_in();
}

/// Closes the oldest connection that has not begun to log in, else the oldest not logged in.
/// False when every connection is logged in.
bool Server::close_one_not_logged_in() {
  Connection* victim = nullptr;
  for (auto& c : connections_)
    if (!c->session.identifying()) {
      victim = c.get();
      break;
    }
  for (auto& c : connections_)
    if (!victim && !c->session.logged_in)
      victim = c.get();
  if (!victim)
    return false;
  close(*victim);
  return true;
}

/// Out of descriptors, a connection not logged in gives its descriptor to the one waiting, so
/// that a flood drains at once when it ends and a secondary still gets in while it lasts.
bool Server::make_room_out_of_descriptors(int error) {
  tell_out_of_descriptors(error);
  return close_one_not_logged_in();
}

void Server::pause_accepting(int error) {
  host::unwatch_fd(listen_fd_);
  accept_again_ = Clock::now() + kAcceptPause;
  arm(accept_again_);
  tell_out_of_descriptors(error);
}

void Server::tell_out_of_descriptors(int error) {
  if (!told_out_of_descriptors_)
    report_(std::string("UPS server: no descriptor free for a new connection (") +
            std::strerror(error) +
            "); one not logged in makes room, else new connections wait; the monitor goes on");
  told_out_of_descriptors_ = true;
}

// ---- Serving a connection ---------------------------------------------------------------------

namespace {

/// What one read of a connection brought.
enum class Received { bytes, nothing_now, wants_write, gone };

Received receive(Server::Connection& c, char* data, size_t size, size_t* got) {
  if (c.tls) {
    switch (c.tls->read(data, size, got)) {
      case tls::Io::done:
        return Received::bytes;
      case tls::Io::want_read:
        return Received::nothing_now;
      case tls::Io::want_write:
        return Received::wants_write;
      default:
        return Received::gone;
    }
  }
  ssize_t n = ::recv(c.fd, data, size, MSG_DONTWAIT);
  if (n < 0 && would_block(errno))
    return Received::nothing_now;
  if (n <= 0)
    return Received::gone;
  *got = static_cast<size_t>(n);
  return Received::bytes;
}

}  // namespace

void Server::read_from(Connection& c) {
  char chunk[kReadChunk];
  c.tls_wants_write = false;
  for (int turn = 0; turn < kReadsPerTurn || (c.tls && c.tls->pending()); ++turn) {
    size_t got = 0;
    Received r = receive(c, chunk, sizeof chunk, &got);
    if (r == Received::gone) {
      close(c);  // the client has gone: its login ends with it
      return;
    }
    c.tls_wants_write = r == Received::wants_write;
    if (r != Received::bytes)
      break;
    if (c.session.ending)
      continue;  // after LOGOUT nothing more is answered; the reply is on its way
    c.last_heard = Clock::now();
    c.in.append(chunk, got);
    answer_lines(c);
    if (c.held || c.session.ending || c.session.starting_tls)
      break;
    if (c.out.size() > limits_.unsent_bytes) {
      close(c);  // it asks without reading the answers
      return;
    }
    if (!c.tls && got < sizeof chunk)
      break;  // a short read took all there was: the loop's wait says when more comes
  }
  write_to(c);
}


void Server::answer_lines(Connection& c) {
  size_t start = 0;
  for (size_t end; (end = c.in.find('\n', start)) != std::string::npos; start = end + 1) {
    if (end - start > limits_.line_bytes)
      break;
    std::string_view line(c.in.data() + start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    bool was_logged_in = c.session.logged_in;
    std::string reply = protocol_.answer(c.session, line);
    if (c.session.logged_in && !was_logged_in)
      failures_.erase(c.session.address);
    if (c.session.login_denied) {
      c.in.erase(0, end + 1);
      hold_after_failed_login(c, std::move(reply));
      return;
    }
    c.out += reply;
    if (c.session.ending || c.session.starting_tls) {
      // Nothing sent after these is answered: after STARTTLS, bytes that came before the
      // handshake cannot be trusted to be the client's own.
      c.in.clear();
      return;
    }
  }
  c.in.erase(0, start);
  if (c.in.find('\n') != std::string::npos || c.in.size() > limits_.line_bytes) {
    // A line longer than any request: the rest of the stream cannot be trusted to be lines.
    c.out += "ERR INVALID-ARGUMENT\n";
    c.session.ending = true;
    c.in.clear();
  }
}

/// The reply to a failed login waits, longer for each failure in a row from the address, and
/// after the wait for the address's previous one: many connections from one address do not try
/// faster than one. Only this connection waits; the others and the monitor go on.
void Server::hold_after_failed_login(Connection& c, std::string reply) {
  c.session.login_denied = false;
  auto now = Clock::now();
  Failures& f = failures_of(c.session.address, now);
  if (now - f.last > kForgetFailures)
    f.in_a_row = 0;
  f.last = now;
  ++f.in_a_row;
  ++f.unreported;
  f.last_user = printable(c.session.username);
  if (f.unreported == 1 && now - f.reported >= report_every())
    report_failures(c.session.address, f, now);
  double delay = limits_.first_login_delay * std::pow(2.0, std::min(f.in_a_row - 1, 20));
  delay = std::min(delay, limits_.longest_login_delay);
  auto wait = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay));
  c.held = true;
  c.held_reply = std::move(reply);
  c.held_until = std::max(now, f.next_reply) + wait;
  f.next_reply = c.held_until;
  watch(c);
  arm(c.held_until);
}

/// The address's record of failures, made if need be; with many addresses, those long quiet
/// are forgotten first, so that the records stay bounded.
Server::Failures& Server::failures_of(const std::string& address, Clock::time_point now) {
  if (failures_.size() >= kMostAddressesRemembered) {
    for (auto it = failures_.begin(); it != failures_.end();)
      it = (now - it->second.last > kForgetFailures && it->second.unreported == 0)
               ? failures_.erase(it)
               : std::next(it);
  }
  if (failures_.size() >= kMostAddressesRemembered && !failures_.count(address))
    failures_.erase(failures_.begin());
  return failures_[address];
}

void Server::report_failures(const std::string& address, Failures& f, Clock::time_point now) {
  if (f.unreported == 1)
    report_("UPS server: failed login as \"" + f.last_user + "\" from " + address);
  else
    report_("UPS server: " + std::to_string(f.unreported) + " failed logins from " + address +
            " since the last report, the last as \"" + f.last_user + "\"");
  f.unreported = 0;
  f.reported = now;
}

namespace {

/// Sends what it can of `c.out` and takes it off; false when the connection failed.
bool send_some(Server::Connection& c) {
  while (!c.out.empty()) {
    size_t sent = 0;
    if (c.tls) {
      tls::Io r = c.tls->write(c.out.data(), c.out.size(), &sent);
      if (r == tls::Io::want_read || r == tls::Io::want_write)
        return true;
      if (r != tls::Io::done)
        return false;
    } else {
      ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0)
        return would_block(errno);
      sent = static_cast<size_t>(n);
    }
    c.out.erase(0, sent);
  }
  return true;
}

}  // namespace

void Server::write_to(Connection& c) {
  if (!send_some(c) || (c.out.empty() && c.session.ending) ||
      c.out.size() > limits_.unsent_bytes) {
    close(c);
    return;
  }
  if (c.out.empty() && c.session.starting_tls) {
    begin_tls(c);
    return;
  }
  watch(c);
}

void Server::begin_tls(Connection& c) {
  std::string error;
  c.session.starting_tls = false;
  c.tls = tls_ ? tls_->accept(c.fd, &error) : nullptr;
  if (!c.tls) {
    report_("UPS server: " + error);
    close(c);
    return;
  }
  c.session.tls_active = true;
  c.handshaking = true;
  step_handshake(c);
}

void Server::step_handshake(Connection& c) {
  tls::Io r = c.tls->handshake();
  if (r == tls::Io::done) {
    c.handshaking = false;
    c.tls_wants_write = false;
    read_from(c);  // a request may have come with the handshake's last bytes
    return;
  }
  if (r != tls::Io::want_read && r != tls::Io::want_write) {
    auto now = Clock::now();
    if (r == tls::Io::failed && now - last_tls_report_ >= report_every()) {
      report_("UPS server: TLS with " + c.session.address + ": " + c.tls->error());
      last_tls_report_ = now;
    }
    close(c);
    return;
  }
  c.last_heard = Clock::now();
  c.tls_wants_write = r == tls::Io::want_write;
  watch(c);
}

/// Watches the connection's socket for what it waits for now: nothing while its reply is held
/// or its STARTTLS reply is on the way, else reading, and writing while there is something
/// to send or TLS needs to.
void Server::watch(Connection& c) {
  bool reads = !c.held && !c.session.starting_tls && !(c.handshaking && c.tls_wants_write);
  bool writes = !c.held && (!c.out.empty() || c.tls_wants_write);
  if (reads == c.reads_watched && writes == c.writes_watched)
    return;
  int fd = c.fd;
  if ((c.reads_watched && !reads) || (c.writes_watched && !writes)) {
    host::unwatch_fd(fd);  // ends both directions' watches
    c.reads_watched = c.writes_watched = false;
  }
  // Looked up at each call: the connection may have gone since the watch was set.
  if (reads && !c.reads_watched)
    host::watch_fd(fd, host::FdWait::readable, [this, fd] {
      if (Connection* c = find(fd))
        c->handshaking ? step_handshake(*c) : read_from(*c);
    });
  if (writes && !c.writes_watched)
    host::watch_fd(fd, host::FdWait::writable, [this, fd] {
      Connection* c = find(fd);
      if (c && c->handshaking)
        step_handshake(*c);
      else if (c && c->tls_wants_write)
        read_from(*c);
      else if (c)
        write_to(*c);
    });
  c.reads_watched = reads;
  c.writes_watched = writes;
}

Server::Connection* Server::find(int fd) {
  for (auto& c : connections_)
    if (c->fd == fd)
      return c.get();
  return nullptr;
}

void Server::close(Connection& c) {
  if (c.tls && !c.handshaking)
    c.tls->shutdown();
  host::unwatch_fd(c.fd);
  ::close(c.fd);
  protocol_.remove(&c.session);
  auto it =
      std::find_if(connections_.begin(), connections_.end(),
                   [&c](const std::unique_ptr<Connection>& each) { return each.get() == &c; });
  if (it != connections_.end())
    connections_.erase(it);
}

// ---- The one timer ----------------------------------------------------------------------------

Clock::duration Server::report_every() const {
  return std::chrono::seconds(limits_.report_seconds);
}

Clock::time_point Server::deadline_of(const Connection& c) const {
  if (c.held)
    return c.held_until;
  // Strangers get the short limit only while places are scarce: a client that polls without
  // logging in (upslog, every 30 s) keeps its connection otherwise.
  bool crowded = connections() * 2 > limits_.connections;
  int seconds = c.session.identifying() || !crowded
                    ? limits_.idle_seconds
                    : std::min(limits_.idle_seconds, limits_.idle_seconds_before_login);
  return c.last_heard + std::chrono::seconds(seconds);
}

void Server::on_deadline() {
  uint64_t expirations = 0;
  [[maybe_unused]] ssize_t got = ::read(timer_fd_, &expirations, sizeof expirations);
  armed_ = Clock::time_point::max();
  auto now = Clock::now();
  if (accept_again_ <= now) {
    accept_again_ = Clock::time_point::max();
    host::watch_fd(listen_fd_, host::FdWait::readable, [this] { accept_all(); });
  }
  std::vector<int> due;
  for (auto& c : connections_)
    if (deadline_of(*c) <= now)
      due.push_back(c->fd);
  for (int fd : due) {
    Connection* c = find(fd);
    if (!c)
      continue;
    if (!c->held) {
      close(*c);  // silent too long
      continue;
    }
    c->held = false;
    c->out += c->held_reply;
    c->held_reply.clear();
    c->last_heard = now;
    answer_lines(*c);  // what it sent meanwhile
    write_to(*c);
  }
  for (auto& [address, f] : failures_)
    if (f.unreported > 0 && now - f.reported >= report_every())
      report_failures(address, f, now);
  rearm();
}

/// Sets the timer to `when` if that is sooner than it is set for.
void Server::arm(Clock::time_point when) {
  if (when >= armed_ || timer_fd_ < 0)
    return;
  armed_ = when;
  itimerspec due{};
  auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
  // steady_clock is CLOCK_MONOTONIC on Linux; a moment already past still fires (not 0: off).
  long long ns = std::max<long long>(since.count(), 1);
  due.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
  due.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
  ::timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME, &due, nullptr);
}

/// Sets the timer to the next moment something is due, or leaves it off when nothing is.
void Server::rearm() {
  Clock::time_point next = accept_again_;
  for (auto& c : connections_) next = std::min(next, deadline_of(*c));
  for (auto& [address, f] : failures_)
    if (f.unreported > 0)
      next = std::min(next, f.reported + report_every());
  if (next != Clock::time_point::max())
    arm(next);
}

}  // namespace upsd
