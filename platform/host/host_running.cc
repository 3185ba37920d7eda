// The running monitor's name is an abstract local socket: it goes with the process, so a
// monitor that ended leaves nothing stale behind, and a peer's user id is checked on accept.
#include "platform/host/host_running.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/host/host.h"

namespace host {
namespace {

constexpr char kAnswer = 'S';
std::string taken_name;

/// An address in the abstract namespace: a leading zero byte, then the name.
socklen_t address_of(const std::string& name, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  size_t n = std::min(name.size(), sizeof addr->sun_path - 1);
  std::memcpy(addr->sun_path + 1, name.data(), n);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

}  // namespace

std::string running_name(const std::string& profile_folder) {
  // The folder's real path, so that two spellings of one folder are one monitor; FNV-1a keeps
  // the name short and the same from one build to the next.
  char* real = realpath(profile_folder.c_str(), nullptr);
  std::string folder = real ? real : profile_folder;
  std::free(real);
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : folder) hash = (hash ^ c) * 1099511628211ull;
  char text[40];
  std::snprintf(text, sizeof text, "vantrel-%u-%016llx", static_cast<unsigned>(getuid()),
                static_cast<unsigned long long>(hash));
  return text;
}

int listen_as_running(const std::string& name) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return -1;
  sockaddr_un addr;
  socklen_t len = address_of(name, &addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool take_show_request(int listener) {
  int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (peer < 0)
    return false;
  ucred cred{};
  socklen_t len = sizeof cred;
  bool ours = getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
  if (ours)
    (void)!write(peer, &kAnswer, 1);
  close(peer);
  return ours;
}

bool ask_running_to_show(const std::string& name) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  sockaddr_un addr;
  socklen_t len = address_of(name, &addr);
  bool shown = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
    // A monitor stuck in a long tick answers late; one that never does counts as not there.
    pollfd p{fd, POLLIN, 0};
    char answer = 0;
    shown = poll(&p, 1, 5000) == 1 && read(fd, &answer, 1) == 1 && answer == kAnswer;
  }
  close(fd);
  return shown;
}

void note_running_elsewhere(const std::string& name) {
  taken_name = name;
}

bool show_running_monitor() {
  return !taken_name.empty() && ask_running_to_show(taken_name);
}

}  // namespace host
