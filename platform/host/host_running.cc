// The settings lock is an flock on a file beside VANTREL.INI: it goes with the process, so a
// monitor that was killed leaves no stale lock. The running monitor's socket is checked for
// its owner on both sides, so that another user can neither stop a start nor fake an answer.
#include "platform/host/host_running.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/common/dos_disk.h"
#include "platform/host/host.h"
#include "platform/host/host_disk.h"
#include "platform/host/host_journal.h"

namespace host {
namespace {

constexpr char kAnswer = 'S';
constexpr char kLockName[] = "VANTREL.LCK";
/// How long a start waits for the answer of a monitor of its own user that took the call: one
/// stuck in a long tick answers late.
constexpr int kAnswerWaitMs = 5000;

/// The socket address of `address`: a path, or a name in the abstract namespace after '@'.
/// 0 when it does not fit.
socklen_t address_of(const std::string& address, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  bool abstract = !address.empty() && address[0] == '@';
  if (address.size() >= sizeof addr->sun_path)
    return 0;
  std::memcpy(addr->sun_path, address.data(), address.size());
  if (abstract)
    addr->sun_path[0] = '\0';
  // An abstract name is its bytes alone; a path ends with its zero byte.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size() +
                                (abstract ? 0 : 1));
}

/// The folder's real path, hashed with FNV-1a: two spellings of one folder are one monitor,
/// and the name stays short and the same from one build to the next.
unsigned long long folder_hash(const std::string& profile_folder) {
  char* real = realpath(profile_folder.c_str(), nullptr);
  std::string folder = real ? real : profile_folder;
  std::free(real);
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : folder) hash = (hash ^ c) * 1099511628211ull;
  return static_cast<unsigned long long>(hash);
}

/// $XDG_RUNTIME_DIR when it is a folder of this user that nobody else may enter.
std::string private_runtime_folder() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (dir == nullptr || dir[0] != '/' || ::lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return std::string();
  return dir;
}

bool peer_is_this_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void write_pid(int fd) {
  char text[24];
  int n = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(::getpid()));
  if (::ftruncate(fd, 0) == 0)
    (void)!::pwrite(fd, text, static_cast<size_t>(n), 0);
}

}  // namespace

std::string settings_lock_path(const std::string& profile_folder) {
  std::string folder = profile_folder.empty() ? "." : profile_folder;
  if (folder.back() != '/')
    folder += '/';
  return folder + kLockName;
}

LockResult hold_settings_lock(const std::string& path, std::string* why) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) {
    *why = std::strerror(errno);
    return LockResult::Unusable;
  }
  struct stat file {}, folder {};
  if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) ||
      ::stat(folder_of(path).c_str(), &folder) != 0 ||
      (file.st_uid != ::getuid() && file.st_uid != folder.st_uid)) {
    ::close(fd);
    *why = "it is not a plain file of this user or of the folder's owner";
    return LockResult::Unusable;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
      return LockResult::Taken;
    *why = std::strerror(error);
    return LockResult::Unusable;
  }
  write_pid(fd);  // kept open, never closed: the lock ends with the process
  return LockResult::Held;
}

std::optional<long> lock_holder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    return std::nullopt;
  char text[24] = {};
  ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  char* end = nullptr;
  long pid = n > 0 ? std::strtol(text, &end, 10) : 0;
  if (pid <= 0 || end == text || *end != '\n')
    return std::nullopt;
  return pid;
}

std::string running_address(const std::string& profile_folder) {
  char name[48];
  std::string runtime = private_runtime_folder();
  if (!runtime.empty()) {
    std::snprintf(name, sizeof name, "/vantrel-%016llx.socket", folder_hash(profile_folder));
    std::string path = runtime + name;
    if (path.size() < sizeof(sockaddr_un::sun_path))
      return path;
  }
  std::snprintf(name, sizeof name, "@vantrel-%u-%016llx", static_cast<unsigned>(::getuid()),
                folder_hash(profile_folder));
  return name;
}

int listen_as_running(const std::string& address) {
  sockaddr_un addr;
  socklen_t len = address_of(address, &addr);
  if (len == 0)
    return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return -1;
  if (address[0] != '@')
    ::unlink(address.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool take_show_request(int listener) {
  int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (peer < 0)
    return false;
  bool ours = peer_is_this_user(peer);
  if (ours)
    (void)!::write(peer, &kAnswer, 1);
  ::close(peer);
  return ours;
}

bool ask_running_to_show(const std::string& address) {
  sockaddr_un addr;
  socklen_t len = address_of(address, &addr);
  if (len == 0)
    return false;
  // Not blocking: a listener that never takes its calls fills its queue, and a connect to it
  // would wait for ever.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return false;
  bool shown = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && peer_is_this_user(fd)) {
    pollfd p{fd, POLLIN, 0};
    char answer = 0;
    shown = ::poll(&p, 1, kAnswerWaitMs) == 1 && ::read(fd, &answer, 1) == 1 && answer == kAnswer;
  }
  ::close(fd);
  return shown;
}

std::optional<int> claim_settings_folder(bool may_show) {
  (void)active_disk();  // which makes the settings folder when it is missing
  std::string folder = profile_folder([](const char* n) { return std::getenv(n); });
  std::string lock = settings_lock_path(folder);
  std::string why;
  switch (hold_settings_lock(lock, &why)) {
    case LockResult::Held:
      return std::nullopt;
    case LockResult::Unusable:
      say(std::string(program_name()) + ": cannot lock " + lock + ": " + why +
          "; a second monitor with these settings is not kept out");
      return std::nullopt;
    case LockResult::Taken:
      break;
  }
  if (may_show && ask_running_to_show(running_address(folder))) {
    say(std::string(program_name()) + ": already running with these settings; its window is shown");
    return 0;
  }
  std::optional<long> pid = lock_holder(lock);
  std::string holder = pid ? " (process " + std::to_string(*pid) + ")" : std::string();
  say(std::string(program_name()) + ": another monitor" + holder + " runs with the settings in " +
      folder_of(lock) + " and holds " + lock + ": this one does not start");
  return kExitFailedStart;
}

}  // namespace host
