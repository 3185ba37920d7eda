// Paths from the settings as the host's file functions need them.
#pragma once

#include <string>

namespace host {

/// The host path of a DOS path (a drive letter, backslashes, names in any case) or of a native
/// Linux path, as the DOS disk finds it; a bare name, or a path on no mapped drive, as it is.
std::string native_path(const std::string& path);

}  // namespace host
