// The follower's connection: connect, log in, poll the status, and the lines the user reads
// when contact goes and comes back. Everything is driven by the loop's descriptor watch.
#include "upsmon/host/follow_client.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/program.h"
#include "log/log_file.h"
#include "log/messages.h"
#include "platform/host/host_events.h"
#include "power/shutdown.h"

namespace upsmon {
namespace {

// Follows one UPS over a non-blocking socket, driven by the host loop's descriptor watches and a
// single timer. A connection goes from name lookup through connect_now and connected, with a TLS
// handshake when the session calls for one; from then on the timer queues polls, send_due writes
// them and on_readable passes each reply line to take. Failures end in drop, which closes the
// socket and sets the time of the next try. Deadlines are kept as fields where 0 means none, and
// rearm sets the timer to the nearest, so code that changes one must reach rearm afterwards.
constexpr size_t kReadChunk = 4096;
// Bounds one turn to 16 x 4096 = 65536 bytes, so a busy server cannot hold up the rest of the
// loop; only bytes pending in TLS extend it.
constexpr int kReadsPerTurn = 16;
/// How often the primary asks how many are still logged in while it waits for them.
constexpr double kLoginsEvery = 0.5;

// Puts the brackets back that parse_monitor took off: host ::1 gives ups@[::1]:3493.
std::string endpoint(const FollowSettings& s) {
  bool v6 = s.host.find(':') != std::string::npos;
  return s.login.ups + "@" + (v6 ? "[" + s.host + "]" : s.host) + ":" + std::to_string(s.port);
}

}  // namespace

// The initializers read settings_, not the parameter, which has been moved from; settings_ must
// therefore stay declared before name_, session_ and ups_.
Client::Client(FollowSettings settings, ClientLimits limits)
    : settings_(std::move(settings)),
      limits_(limits),
      name_(endpoint(settings_)),
      session_(settings_.login),
      ups_(settings_.dead_seconds) {}

// The TLS session goes before its socket, and each descriptor is unwatched before it is closed:
// the callbacks hold `this`, and the number may be reused.
Client::~Client() {
  tls_.reset();
  for (int* fd : {&fd_, &timer_fd_}) {
    if (*fd >= 0) {
      host::unwatch_fd(*fd);
      ::close(*fd);
      *fd = -1;
    }
  }
}

// Seconds since this object was made, on a clock that does not jump when the system time is set.
double Client::now() const {
  return std::chrono::duration<double>(Clock::now() - epoch_).count();
}

bool Client::start(std::string* why) {
  if (settings_.login.tls) {
    tls::ClientFiles files;
    files.ca_file = settings_.ca_file;
    tls_context_ = tls::Context::client(files, why);
    if (!tls_context_)
      return false;
  }
  timer_fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timer_fd_ < 0) {
    *why = std::string("no timer for the polls: ") + std::strerror(errno);
    return false;
  }
  // The expiration count must be read, or the descriptor stays readable and wakes the loop again
  // at once.
  host::watch_fd(timer_fd_, host::FdWait::readable, [this] {
    uint64_t expirations = 0;
    [[maybe_unused]] ssize_t got = ::read(timer_fd_, &expirations, sizeof expirations);
    on_timer();
  });
  // A failure to connect does not fail start: drop has already set a retry.
  connect_now();
  rearm();
  return true;
}

/// The next address to try: looked up first (without waiting) when none is left to try.
const Address* Client::next_address() {
  // Null means either that the lookup is still running or that it failed and drop has set a retry;
  // connect_now just returns in both cases.
  if (addresses_.empty()) {
    NameLookup::Result result = lookup_.start(settings_.host, settings_.port);
    if (result == NameLookup::Result::Pending) {
      // Set only on the first pending answer, so that later checks of the same lookup do not push
      // its deadline back.
      if (lookup_due_ == 0)
        lookup_due_ = now() + limits_.lookup_seconds;
      return nullptr;
    }
    lookup_due_ = 0;
    if (result == NameLookup::Result::Failed) {
      drop(lookup_.why());
      return nullptr;
    }
    addresses_ = lookup_.found();
    next_address_ = 0;
  }
  return &addresses_[next_address_];
}

void Client::connect_now() {
  retry_at_ = 0;
  const Address* address = next_address();
  if (!address)
    return;
  fd_ = ::socket(address->socket.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    int error = errno;
    fd_ = -1;
    drop(std::string("no socket: ") + std::strerror(error));
    return;
  }
  in_.clear();
  out_.clear();
  int done = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address->socket), address->size);
  // EINPROGRESS is the normal answer of a non-blocking connect; the outcome is learned in
  // on_writable.
  if (done != 0 && errno != EINPROGRESS) {
    drop(std::strerror(errno));
    return;
  }
  connecting_ = true;
  reply_due_ = now() + limits_.reply_seconds;
  // Kept in step with the watch made here by hand, so that send_due's later watch_writes(false)
  // does remove it.
  watching_writes_ = true;
  host::watch_fd(fd_, host::FdWait::writable, [this] { on_writable(); });
}

void Client::on_writable() {
  if (handshaking_) {
    continue_handshake();
    rearm();
    return;
  }
  if (connecting_) {
    // A writable socket only means the attempt is over; SO_ERROR tells whether it succeeded.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
      error = errno;
    if (error != 0) {
      drop(std::strerror(error));
      return;
    }
    connected();
    return;
  }
  send_due();
}

void Client::connected() {
  connecting_ = false;
  reply_due_ = 0;
  host::watch_fd(fd_, host::FdWait::readable, [this] { on_readable(); });
  // Protocol state from an earlier connection must not carry over to this one.
  session_.restart();
  logged_out_ = false;
  next_poll_ = now() + settings_.poll_seconds;
  send_due();
  rearm();
}

// Moves the session's requests into out_ and writes as much as the socket takes. What is left
// stays in out_, and the write watch brings control back here. It may call drop, so callers must
// check fd_ before using the connection further.
void Client::send_due() {
  for (std::string line = session_.next_request(); !line.empty();
       line = session_.next_request()) {
      out_ += line;
    reply_due_ = now() + limits_.reply_seconds;
  }
  if (handshaking_)
    return;  // sent once the session is up
  while (!out_.empty()) {
    ssize_t sent = transmit(out_.data(), out_.size());
    if (sent == 0) {
      drop("the server closed the connection");
      return;
    }
    if (sent < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        break;
      drop("cannot send to the server: " + transport_error());
      return;
    }
    out_.erase(0, static_cast<size_t>(sent));
  }
  watch_writes(!out_.empty());
}

void Client::watch_writes(bool on) {
  if (on == watching_writes_)
    return;
  watching_writes_ = on;
  // Unwatching names no direction, so the readable watch is put back each time.
  host::unwatch_fd(fd_);
  host::watch_fd(fd_, host::FdWait::readable, [this] { on_readable(); });
  if (on)
    host::watch_fd(fd_, host::FdWait::writable, [this] { on_writable(); });
}

// Both transports answer alike: bytes moved, 0 for the end, or -1 with errno. MSG_NOSIGNAL turns a
// write to a closed peer into an error instead of a SIGPIPE.
ssize_t Client::transmit(const char* data, size_t size) {
  if (!tls_)
    return ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  size_t sent = 0;
  tls::Io io = tls_->write(data, size, &sent);  // before `sent` is read
  return tls_result(io, sent);
}

ssize_t Client::receive(char* data, size_t size) {
  if (!tls_)
    return ::recv(fd_, data, size, MSG_DONTWAIT);
  size_t got = 0;
  tls::Io io = tls_->read(data, size, &got);  // before `got` is read
  return tls_result(io, got);
}

/// A TLS step as the socket calls answer: the bytes moved, 0 for the end, -1 with errno.
ssize_t Client::tls_result(tls::Io io, size_t moved) {
  switch (io) {
    case tls::Io::done:
      return static_cast<ssize_t>(moved);
    case tls::Io::want_read:
    case tls::Io::want_write:
      // A TLS step that must wait looks to the callers like a socket that is not ready.
      errno = EAGAIN;
      return -1;
    case tls::Io::closed:
      return 0;
    case tls::Io::failed:
      break;
  }
  errno = EPROTO;
  return -1;
}

// Reads errno, so it must be called before anything else can change it. EPROTO is how tls_result
// marks a TLS failure, which has a better text of its own.
std::string Client::transport_error() const {
  if (tls_ && errno == EPROTO && !tls_->error().empty())
    return tls_->error();
  return std::strerror(errno);
}

void Client::begin_tls() {
  // Bytes already here came unencrypted after the reply; kept, they would later be read as if they
  // had come through TLS.
  if (!in_.empty()) {
    drop("the server sent more than its reply to STARTTLS");
    return;
  }
  std::string why;
  tls_ = tls_context_->connect(fd_, settings_.host, &why);
  if (!tls_) {
    drop("no TLS: " + why);
    return;
  }
  handshaking_ = true;
  // One deadline for the whole handshake; its single steps do not extend it.
  reply_due_ = now() + limits_.reply_seconds;
  continue_handshake();
}

void Client::continue_handshake() {
  switch (tls_->handshake()) {
    case tls::Io::done:
      // Cleared before send_due, which otherwise only queues and returns.
      handshaking_ = false;
      reply_due_ = 0;
      session_.tls_done();
      send_due();
      return;
    case tls::Io::want_read:
      // With nothing to write, a socket watched for writing would wake the loop without end.
      watch_writes(false);
      return;
    case tls::Io::want_write:
      watch_writes(true);
      return;
    case tls::Io::closed:
    case tls::Io::failed:
      break;
  }
  drop("the TLS handshake failed: " + tls_->error());
}

void Client::on_readable() {
  if (handshaking_) {
    continue_handshake();
    rearm();
    return;
  }
  char chunk[kReadChunk];
  // Decrypted bytes that wait in the session do not make the socket readable again.
  for (int turn = 0; fd_ >= 0 && !handshaking_ && (turn < kReadsPerTurn || tls_pending());
       ++turn) {
    ssize_t got = receive(chunk, sizeof chunk);
    if (got == 0) {
      drop("the server closed the connection");
      return;
    }
    if (got < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        drop("cannot read from the server: " + transport_error());
      break;
    }
    in_.append(chunk, static_cast<size_t>(got));
    size_t end;
    // Both conditions are tested again for each line, since take may have dropped the connection
    // or begun TLS.
    while (fd_ >= 0 && !handshaking_ && (end = in_.find('\n')) != std::string::npos) {
      std::string line = in_.substr(0, end);
      in_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      // The line end is not counted: 512 characters pass, 513 end the connection.
      if (line.size() > limits_.line_bytes) {
        drop("the server sent a line longer than " + std::to_string(limits_.line_bytes) +
             " bytes");
        return;
      }
      if (!session_.awaiting()) {
        drop("the server sent a line that was not asked for: \"" + shown(line) + "\"");
        return;
      }
      // Cleared before take, because begin_tls sets a new deadline there.
      reply_due_ = 0;
          take(session_.take_reply(line));
      if (fd_ >= 0)
        send_due();
    }
    // Stops a line that never ends from growing in_ without bound.
    if (fd_ >= 0 && in_.size() > limits_.line_bytes) {
      drop("the server sent a line longer than " + std::to_string(limits_.line_bytes) +
           " bytes");
      return;
    }
  }
  // After a drop there is nothing left to do here: it has checked and rearmed itself.
  if (fd_ >= 0) {
    check_shutdown_begun();
    check_critical();
    rearm();
  }
}

void Client::take(const Reply& reply) {
  switch (reply.kind) {
    case Reply::Status:
      ups_.heard(reply.status, now());
      // Only a fresh status resets the count, so a server that connects but then refuses is still
      // tried at growing intervals.
      failures_ = 0;
      log_contact_line(contact_.heard(name_));
      break;
    case Reply::Stale:
      // The connection stays open; the old status is kept and goes on ageing towards DeadSeconds.
      lost(reply.why);
      break;
    case Reply::Logins:
      logins_ = reply.logins;
      break;
    case Reply::LoggedOut:
      logged_out_ = true;
      break;
    case Reply::Problem:
      log_message("UPS %s: %s\n", name_.c_str(), reply.why.c_str());
      flush_log();
      break;
    case Reply::TlsReady:
      begin_tls();
      break;
    case Reply::NoTls:
      if (settings_.force_tls) {
        drop(reply.why + ", and ForceTLS=1 refuses a server without it");
        break;
      }
      session_.tls_done();
      break;
    case Reply::Refused:
    case Reply::Nonsense:
      drop(reply.why);
      break;
    case Reply::Nothing:
    case Reply::LoggedIn:
    case Reply::ForcedSet:
      break;
  }
}

// The one way a connection ends outside the destructor, also used when there is no socket yet, as
// after a failed lookup. It discards unsent and unparsed bytes, which belong to the old
// connection.
void Client::drop(const std::string& why) {
  tls_.reset();  // before its socket goes
  handshaking_ = false;
  if (fd_ >= 0) {
    host::unwatch_fd(fd_);
    ::close(fd_);
    fd_ = -1;
  }
  connecting_ = false;
  watching_writes_ = false;
  reply_due_ = 0;
  in_.clear();
  out_.clear();
  if (leaving_)
    return;  // logged out (the server closes) or gone for good: nothing more to say or try
  // A server that was in contact is tried again at the same address first. Otherwise the index
  // moves on: with two addresses it goes 0, 1, and at 2 the list is cleared.
  if (!contact_.in_contact() && !addresses_.empty() && ++next_address_ >= addresses_.size())
    addresses_.clear();  // every address tried: the name is looked up again
  ++failures_;
  retry_at_ = now() + retry_delay(failures_, settings_.poll_seconds);
  // Logged before check_critical, so the loss stands in the log ahead of a shutdown it leads to.
  lost(why);
  check_critical();
  rearm();
}

void Client::lost(const std::string& why) {
  log_contact_line(contact_.lost(name_, why));
}


void Client::on_timer() {
  double t = now();
  if (lookup_due_ > 0 && t >= lookup_due_) {
    lookup_due_ = 0;
    drop("the host " + settings_.host + " was not looked up within " +
         std::to_string(static_cast<int>(limits_.lookup_seconds)) + " s");
  } else if (lookup_due_ > 0 && !leaving_) {
    // Asks the running lookup again; once it has an answer, the same call goes on to connect.
    connect_now();
  } else if (fd_ < 0 && retry_at_ > 0 && t >= retry_at_ && !leaving_) {
    connect_now();
  } else if (reply_due_ > 0 && t >= reply_due_) {
    drop(connecting_ ? "the server did not take the connection within " +
                           std::to_string(static_cast<int>(limits_.reply_seconds)) + " s"
                     : "the server did not answer within " +
                           std::to_string(static_cast<int>(limits_.reply_seconds)) + " s");
  } else if (connected_and_talking() && t >= next_poll_) {
    // Counted from now, not from the missed time, so a delayed loop does not send a burst of
    // polls.
    next_poll_ = t + settings_.poll_seconds;
    session_.ask_status();
    send_due();
  }
  check_shutdown_begun();
  check_critical();
  rearm();
}

// Looked at on each timer turn and after reading, so a shutdown begun elsewhere in the program is
// noticed at the next poll at the latest while connected.
void Client::check_shutdown_begun() {
  if (state().shutdown_stage >= 1 && connected_and_talking() && session_.logged_in()) {
    session_.ask_forced_shutdown();
    send_due();
  }
}

void Client::check_critical() {
  if (critical_done_)
    return;
  Critical why = ups_.critical(now());
  if (why == Critical::None)
    return;
  // Set before the call and not cleared again: the shutdown is begun once, even if the UPS
  // recovers.
  critical_done_ = true;
  begin_critical_shutdown(critical_message(why));
}

void Client::rearm() {
  if (timer_fd_ < 0)
    return;
  double t = now();
  double next = connected_and_talking() ? next_poll_ : 0;
  auto sooner = [&next](double at) {
    // Times of 0 are skipped as not set.
    if (at > 0 && (next <= 0 || at < next))
      next = at;
  };
  sooner(reply_due_);
  if (fd_ < 0 && !leaving_)
    sooner(retry_at_);
  if (lookup_due_ > 0)
    sooner(t + limits_.lookup_checks);
  // A UPS last seen on battery is critical once it has been unheard for DeadSeconds.
  if (ups_.on_battery() && !critical_done_)
    sooner(ups_.last_heard() + settings_.dead_seconds);
  // A spec left at zero disarms the timer.
  itimerspec spec{};
  if (next > 0) {
    // A time already past becomes 1 ms, since a wait of 0 would disarm the timer instead of firing
    // it. A wait of 2.5 s becomes 2 s and 500000000 ns.
    double wait = std::max(next - t, 0.001);
    spec.it_value.tv_sec = static_cast<time_t>(wait);
    spec.it_value.tv_nsec = static_cast<long>((wait - std::floor(wait)) * 1e9);
  }
  ::timerfd_settime(timer_fd_, 0, &spec, nullptr);
}

void Client::serve_loop_until(const std::function<bool()>& done, double seconds) {
  double deadline = now() + seconds;
  while (!done() && now() < deadline) {
    double left = deadline - now();
    // Waits in slices of at most 0.25 s, so the deadline and `done` are looked at even when no
    // descriptor stirs.
    host::wait_for_fds(left < 0.25 ? left : 0.25, -1);
  }
}

void Client::before_leaving() {
  bool talking = connected_and_talking() && session_.logged_in();
  if (settings_.login.role == Role::Primary && settings_.logout_wait > 0 && !talking) {
    std::fprintf(stderr, "vantrel: no contact with UPS %s: its other clients are not waited for\n",
                 name_.c_str());
  } else if (settings_.login.role == Role::Primary && settings_.logout_wait > 0) {
    // The server's count includes this client: 3 logins mean 2 others.
    auto others = [this] { return logins_ - 1; };
    // Marks the count as unknown, so an earlier answer cannot end the wait.
    logins_ = -1;
    double began = now();
    double next_ask = 0;
    serve_loop_until(
        [&] {
          // Tested on each pass because the connection can drop and come back during the wait.
          if (connected_and_talking() && session_.logged_in() && now() >= next_ask) {
            next_ask = now() + kLoginsEvery;
            session_.ask_logins();
            send_due();
          }
          return logins_ >= 0 && others() <= 0;
        },
        settings_.logout_wait);
    if (logins_ < 0 || others() > 0) {
      log_message("%d other client(s) of UPS %s still logged in after %d seconds of waiting\n",
                  logins_ < 0 ? 0 : others(), name_.c_str(), settings_.logout_wait);
      flush_log();
    } else {
      std::fprintf(stderr, "vantrel: the other clients of UPS %s logged out after %.1f s\n",
                   name_.c_str(), now() - began);
    }
  }
  // Set only after the wait, which needs reconnecting to work, and before the logout, so that the
  // server closing the connection is not logged as a loss or retried.
  leaving_ = true;
  if (connected_and_talking() && session_.logged_in()) {
    session_.ask_logout();
    send_due();
    serve_loop_until([this] { return logged_out_ || fd_ < 0; }, limits_.reply_seconds);
  }
}

}  // namespace upsmon
