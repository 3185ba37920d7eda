// Writing to a host file descriptor until every byte is taken.
#include "platform/common/host_write.h"

#include <unistd.h>

#include <cerrno>

namespace host_write {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace host_write
