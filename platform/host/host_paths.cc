// DOS paths in the settings onto host paths, for the programs the shell starts.
#include "platform/host/host_paths.h"

#include <cctype>

namespace host {

std::string native_path(const std::string& path) {
  std::string p = path;
  bool drive = p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
  if (drive)
    p = p.substr(2);
  for (char& c : p)
    if (c == '\\')
      c = '/';
  if (drive && p.empty())
    p = "/";
  return p;
}

}  // namespace host
