// The UPS network protocol served over TCP from the host's message loop: non-blocking, no
// thread, with bounds on line length, connections, idle time and unread replies, so that no
// client can hold up the monitor's ticks, and with rules that keep strangers from locking out
// the clients that log in.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "upsd/upsd_protocol.h"

namespace tls {
class Context;
}

namespace upsd {

struct Limits {
  size_t line_bytes = 512;      ///< a longer request line ends its connection
  int connections = 16;         ///< when all are taken, a new one replaces the oldest that has
                                ///< not begun to log in, or is closed at once if none
  int per_address = 8;          ///< connections not logged in, from one address; one more
                                ///< replaces that address's oldest
  int idle_seconds = 60;        ///< a connection silent this long is closed
  int idle_seconds_before_login = 15;  ///< the same for one that has not begun to log in,
                                       ///< while more than half the connections are taken
  size_t unsent_bytes = 65536;  ///< a client that lets more replies pile up is dropped
  int spare_descriptors = 4;    ///< new connections are refused while fewer may be free, so
                                ///< that the monitor can still open its log and files
  double first_login_delay = 0.5;  ///< seconds before the reply to a failed login; doubled for
  double longest_login_delay = 16;  ///< each further failure from the address, up to this
  int report_seconds = 60;  ///< failed logins of one address are told once in this time at most
};

using Clock = std::chrono::steady_clock;

class Server {
 public:
  /// `report` gets one line (without line end) for each event worth a log line.
  explicit Server(Protocol& protocol, Limits limits = {},
                  std::function<void(const std::string&)> report = nullptr);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  /// Listens on `address` (a numeric IPv4 or IPv6 address) and `port` (0: any free port) and
  /// watches the socket from the message loop. False with the reason in `error`.
  bool listen(const std::string& address, int port, std::string* error);
  /// Serves STARTTLS with `context` (the server's side; it outlives the server).
  void use_tls(const tls::Context* context) { tls_ = context; }
  /// The port listened on.
  int port() const { return port_; }
  /// Connections open now.
  int connections() const;
  /// Closes every connection and the listening socket.
  void stop();

  struct Connection;
  /// Failed logins from one address.
  struct Failures {
    int in_a_row = 0;              ///< since the last success; sets the delay
    int unreported = 0;            ///< since the last log line
    std::string last_user;
    Clock::time_point reported;    ///< the last log line
    Clock::time_point next_reply;  ///< a further failure is answered no sooner
    Clock::time_point last;
  };

 private:
  void accept_all();
  bool make_room_for(const std::string& address);
  bool close_one_not_logged_in();
  bool make_room_out_of_descriptors(int error);
  void pause_accepting(int error);
  void tell_out_of_descriptors(int error);
  void read_from(Connection& c);
  void answer_lines(Connection& c);
  void hold_after_failed_login(Connection& c, std::string reply);
  void begin_tls(Connection& c);
  void step_handshake(Connection& c);
  void write_to(Connection& c);
  void close(Connection& c);
  void on_deadline();
  void arm(Clock::time_point when);
  void rearm();
  Failures& failures_of(const std::string& address, Clock::time_point now);
  void report_failures(const std::string& address, Failures& f, Clock::time_point now);
  Clock::time_point deadline_of(const Connection& c) const;
  Clock::duration report_every() const;
  void watch(Connection& c);
  Connection* find(int fd);

  Protocol& protocol_;
  Limits limits_;
  std::function<void(const std::string&)> report_;
  const tls::Context* tls_ = nullptr;
  int listen_fd_ = -1;
  int timer_fd_ = -1;
  int port_ = 0;
  Clock::time_point armed_ = Clock::time_point::max();
  Clock::time_point accept_again_ = Clock::time_point::max();
  bool told_out_of_descriptors_ = false;
  Clock::time_point last_tls_report_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::map<std::string, Failures> failures_;
};

}  // namespace upsd
