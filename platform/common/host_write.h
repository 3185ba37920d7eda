// Writing to a host file descriptor, which may take fewer bytes than asked or be interrupted.
#pragma once

#include <cstddef>
#include <string_view>

namespace host_write {

/// Writes all of `bytes`, retrying short and interrupted writes; false when the system refuses.
bool write_all(int fd, std::string_view bytes);

}  // namespace host_write
