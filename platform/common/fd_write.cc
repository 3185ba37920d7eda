// Writing to a file descriptor of the machine until every byte is taken.
#include "platform/common/fd_write.h"

#include <unistd.h>

#include <cerrno>

namespace fd_write {

namespace {
Room* room_of_disk = nullptr;
}

void set_room(Room* room) {
  room_of_disk = room;
}

size_t room_for(int fd, size_t wanted) {
  return room_of_disk != nullptr ? room_of_disk->room(fd, wanted) : wanted;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t ask = room_for(fd, bytes.size());
    if (ask == 0) {
      errno = ENOSPC;
      return false;
    }
    ssize_t n = ::write(fd, bytes.data(), ask);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace fd_write
