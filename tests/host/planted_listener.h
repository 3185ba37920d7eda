// A listener that another user planted at the running monitor's address before the monitor
// started: a forked copy of the test program that drops to the user nobody (the tests run as
// root) and either answers every call as a monitor would or never takes one.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/host/host_test_util.h"

namespace host_test {

constexpr uid_t kNobody = 65534;

enum class Planted {
  Answers,     ///< takes each call and answers "shown"
  NeverTakes,  ///< its queue is full: a call is never taken
};

/// Started at `abstract_name` (without the leading '@'); ended by its pid when this goes.
class PlantedListener {
 public:
  PlantedListener(const std::string& abstract_name, Planted how) {
    int ready[2];
    if (::pipe(ready) != 0)
      return;
    process_ = std::make_unique<Process>(Process::fork_running([&] {
      ::close(ready[0]);
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        return 2;
      int fd = listen_at(abstract_name, how == Planted::NeverTakes ? 0 : 4);
      if (fd < 0)
        return 3;
      if (how == Planted::NeverTakes) {
        // Two calls of its own fill a queue of length 0; nobody else's is taken after them.
        call_self(abstract_name);
        call_self(abstract_name);
      }
      (void)!::write(ready[1], "r", 1);
      for (;;) {
        if (how == Planted::NeverTakes) {
          ::pause();
          continue;
        }
        int peer = ::accept(fd, nullptr, nullptr);
        if (peer >= 0) {
          (void)!::write(peer, "S", 1);
          ::close(peer);
        }
      }
    }));
    ::close(ready[1]);
    pollfd p{ready[0], POLLIN, 0};
    char c = 0;
    up_ = ::poll(&p, 1, 10000) == 1 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  bool up() const { return up_; }

 private:
  static socklen_t address(const std::string& name, sockaddr_un* addr) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    std::memcpy(addr->sun_path + 1, name.data(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  }
  static int listen_at(const std::string& name, int backlog) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr;
    socklen_t len = address(name, &addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(fd, backlog) != 0)
      return -1;
    return fd;
  }
  static void call_self(const std::string& name) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un addr;
    socklen_t len = address(name, &addr);
    (void)::connect(fd, reinterpret_cast<sockaddr*>(&addr), len);  // kept open
  }

  std::unique_ptr<Process> process_;
  bool up_ = false;
};

}  // namespace host_test
