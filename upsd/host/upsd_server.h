// The UPS network protocol served over TCP from the host's message loop: non-blocking, no
// thread, with bounds on line length, connections, idle time and unread replies, so that no
// client can hold up the monitor's ticks.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "upsd/upsd_protocol.h"

namespace upsd {

struct Limits {
  size_t line_bytes = 512;      ///< a longer request line ends its connection
  int connections = 16;         ///< more are accepted and closed at once
  int idle_seconds = 60;        ///< a connection silent this long is closed
  size_t unsent_bytes = 65536;  ///< a client that lets more replies pile up is dropped
};

class Server {
 public:
  explicit Server(Protocol& protocol, Limits limits = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  /// Listens on `address` (a numeric IPv4 or IPv6 address) and `port` (0: any free port) and
  /// watches the socket from the message loop. False with the reason in `error`.
  bool listen(const std::string& address, int port, std::string* error);
  /// The port listened on.
  int port() const { return port_; }
  /// Connections open now.
  int connections() const;
  /// Closes every connection and the listening socket.
  void stop();

  struct Connection;

 private:
  void accept_all();
  void read_from(Connection& c);
  void write_to(Connection& c);
  void close(Connection& c);
  void close_idle();
  void watch_writes(Connection& c);
  void watch_reads(int fd);
  Connection* find(int fd);

  Protocol& protocol_;
  Limits limits_;
  int listen_fd_ = -1;
  int timer_fd_ = -1;
  int port_ = 0;
  std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace upsd
