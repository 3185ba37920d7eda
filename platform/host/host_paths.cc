// Paths from the settings onto host paths, for the programs the shell starts.
#include "platform/host/host_paths.h"

#include "platform/host/host_disk.h"

namespace host {

std::string native_path(const std::string& path) {
  if (path.find_first_of("\\/:") == std::string::npos)
    return path;  // a bare name
  std::string found = disk_host_path(path);
  return found.empty() ? path : found;
}

}  // namespace host
