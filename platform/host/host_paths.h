// Paths from the settings as the host's file functions need them.
#pragma once

#include <string>

namespace host {

/// A native Linux path is kept as it is; a DOS path (a drive letter or backslashes) is turned
/// into the host folder it names.
std::string native_path(const std::string& path);

}  // namespace host
