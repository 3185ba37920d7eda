// Files that hold secrets (the users' passwords, the TLS key), read only when they are private.
#pragma once

#include <string>

namespace upsd {

enum class PrivateFile { read, missing, refused };

/// Reads the whole of `path` into `text` when it is a regular file, not a symbolic link,
/// owned by this process's user or root, and not readable by other users; otherwise refused,
/// with the reason (naming `what` and the path, and how to mend it) in `why`. A file that is not
/// there is missing, and `why` says so.
PrivateFile read_private_file(const std::string& path, const char* what, std::string* text,
                              std::string* why);

}  // namespace upsd
