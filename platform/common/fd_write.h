// Writing to a file descriptor of the machine, which may take fewer bytes than asked or be
// interrupted.
#pragma once

#include <cstddef>
#include <string_view>

namespace fd_write {

/// Writes all of `bytes`, retrying short and interrupted writes; false when the system refuses.
bool write_all(int fd, std::string_view bytes);

/// A disk that a test or a scenario makes full: how many of `wanted` bytes a write to `fd` may
/// still put on it. Fewer than wanted make the write short and then fail with ENOSPC, as a full
/// disk does.
class Room {
 public:
  virtual ~Room() = default;
  virtual size_t room(int fd, size_t wanted) = 0;
};

/// Not owned; null (the default) is the host's own disk. One for the process.
void set_room(Room* room);
/// What the room set allows of `wanted` bytes to `fd`: all of them when none is set.
size_t room_for(int fd, size_t wanted);

}  // namespace fd_write
