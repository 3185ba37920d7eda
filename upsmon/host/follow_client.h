// The follower over TCP, served from the host's message loop like the UPS server: one
// connection to the UPS server, never waited for, with bounds on the reply line, on every
// wait for the server and on the delay before it is tried again.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "upsd/host/tls.h"
#include "upsmon/follow_settings.h"
#include "upsmon/host/name_lookup.h"
#include "upsmon/followed_ups.h"

namespace upsmon {

struct ClientLimits {
  size_t line_bytes = 512;  ///< a longer reply line ends the connection
  double reply_seconds = 5;  ///< the wait for a connection and for each reply
  double lookup_seconds = 10;  ///< the wait for the server's name to be looked up
  double lookup_checks = 0.1;  ///< how often a lookup under way is looked at
};

class Client {
 public:
  explicit Client(FollowSettings settings, ClientLimits limits = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  /// Connects and follows from the message loop. False with the reason when no timer can be
  /// made.
  bool start(std::string* why);

  FollowedUps& ups() { return ups_; }
  /// "ups@host:port", as the lines name the UPS.
  const std::string& name() const { return name_; }

  /// Before the system is left (serving the loop meanwhile): the primary waits while other
  /// clients are logged in to the UPS, at most LogoutWait; then the follower logs out.
  void before_leaving();

 private:
  using Clock = std::chrono::steady_clock;
  void on_timer();
  void on_readable();
  void on_writable();
  const Address* next_address();
  void connect_now();
  void connected();
  void drop(const std::string& why);
  void send_due();
  void take(const Reply& reply);
  void check_critical();
  void check_shutdown_begun();
  void lost(const std::string& why);
  void watch_writes(bool on);
  ssize_t transmit(const char* data, size_t size);
  ssize_t receive(char* data, size_t size);
  static ssize_t tls_result(tls::Io io, size_t moved);
  std::string transport_error() const;
  bool tls_pending() const { return tls_ && tls_->pending(); }
  void begin_tls();
  void continue_handshake();
  void rearm();
  double now() const;
  bool connected_and_talking() const { return fd_ >= 0 && !connecting_; }
  void serve_loop_until(const std::function<bool()>& done, double seconds);

  FollowSettings settings_;
  NameLookup lookup_;
  std::vector<Address> addresses_;  ///< the server's, tried in turn; looked up again after all
  size_t next_address_ = 0;
  double lookup_due_ = 0;  ///< 0: no lookup under way
  ClientLimits limits_;
  std::string name_;
  Session session_;
  FollowedUps ups_;
  int fd_ = -1;
  std::unique_ptr<tls::Context> tls_context_;  ///< with CAFile or ForceTLS
  std::unique_ptr<tls::Session> tls_;          ///< on the connection, after STARTTLS
  bool handshaking_ = false;
  int timer_fd_ = -1;
  bool connecting_ = false;
  bool watching_writes_ = false;
  std::string in_;
  std::string out_;
  int failures_ = 0;
  Contact contact_;
  bool critical_done_ = false;
  bool logged_out_ = false;
  bool leaving_ = false;  ///< the system is being left: no more tries, no more lines
  int logins_ = -1;
  double next_poll_ = 0;
  double reply_due_ = 0;  ///< 0: no reply awaited
  double retry_at_ = 0;
  Clock::time_point epoch_ = Clock::now();
};

}  // namespace upsmon
