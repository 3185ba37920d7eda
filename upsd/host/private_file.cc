// Reading a file of secrets through one descriptor: the checks and the read are of the same
// file, so that it cannot be swapped for a link between them.
#include "upsd/host/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace upsd {
namespace {

/// The reason a file of secrets that is open as `fd` may not be used, or empty.
std::string refusal(int fd, const std::string& path, const std::string& name) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return name + " is not a regular file";
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    return name + " belongs to another user (uid " + std::to_string(st.st_uid) +
           "); it must be this user's or root's";
  if (st.st_mode & S_IROTH)
    return name + " can be read by everyone; make it private (chmod o-rw " + path + ")";
  return "";
}

bool read_all(int fd, std::string* text) {
  char chunk[4096];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got == 0)
      return true;
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return false;
    text->append(chunk, static_cast<size_t>(got));
  }
}

}  // namespace

PrivateFile read_private_file(const std::string& path, const char* what, std::string* text,
                              std::string* why) {
  std::string name = std::string(what) + " " + path;
  // Non-blocking, so that a FIFO put in its place is not waited on; the file is checked
  // before a byte of it is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT) {
      *why = name + " does not exist";
      return PrivateFile::missing;
    }
    *why = error == ELOOP ? name + " is a symbolic link; name the file itself"
                          : name + " cannot be opened: " + std::strerror(error);
    return PrivateFile::refused;
  }
  *why = refusal(fd, path, name);
  bool ok = why->empty() && read_all(fd, text);
  if (why->empty() && !ok)
    *why = name + " cannot be read: " + std::strerror(errno);
  ::close(fd);
  return ok ? PrivateFile::read : PrivateFile::refused;
}

}  // namespace upsd
