// What the tests of the UPS server and of the follower share: waiting for a condition, counting
// a text, the port the monitor serves on, and a raw client of the protocol.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "tests/host/host_test_util.h"

namespace ups_test {

/// True once `done` holds, polled every 50 ms; false when `seconds` have passed first.
inline bool wait_until(const std::function<bool()>& done, double seconds) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (!done()) {
    if (Clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

/// How often `part` stands in `text`, overlapping ones counted.
inline int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

/// The port the monitor's own UPS server reports it serves on, or 0.
inline int served_port(const host_test::Process& p) {
  int port = 0;
  wait_until(
      [&] {
        std::string err = p.err();
        size_t at = err.find(" on 127.0.0.1 port ");
        if (at != std::string::npos)
          port = std::atoi(err.c_str() + at + 19);
        return port != 0 || err.find("not started") != std::string::npos;
      },
      10);
  return port;
}

/// A client of our own on the protocol at 127.0.0.1, one request line at a time; a reply not
/// come within 5 s reads as what came until then.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval limit{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  bool connected() const { return connected_; }
  void send_text(const std::string& text) {
    [[maybe_unused]] ssize_t sent = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
  }
  /// The reply line to `request`, without its line end.
  std::string ask(const std::string& request) {
    send_text(request + "\n");
    return line();
  }
  /// The next line that comes, without its line end.
  std::string line() {
    std::string line;
    char c;
    while (::recv(fd_, &c, 1, 0) == 1 && c != '\n') line += c;
    return line;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

}  // namespace ups_test
