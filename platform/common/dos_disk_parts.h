// What the pieces of DosDisk share: host folder listings, short names, searches and handles.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/common/dos_disk.h"

namespace disk_parts {

/// The entries of a host folder without "." and "..", sorted by name; empty when unreadable.
std::vector<std::string> host_names(const std::string& host_dir);
/// The 8.3 name of each of `names` (sorted): a name that fits is upper-cased, the others get
/// "~1", "~2", ... in order, skipping forms another name already has.
std::vector<std::string> short_names(const std::vector<std::string>& names);
bool is_folder(const std::string& host_path);
std::string host_of(const std::string& folder, const std::vector<std::string>& names);

}  // namespace disk_parts

struct DosEntry {
  std::string name;  ///< 8.3, upper case
  int attrib = 0;
  int64_t size = 0;
  int64_t mtime = 0;
};

struct DosSearch {
  int32_t id = 0;
  std::deque<DosEntry> rest;
};

struct DosHandle {
  HFILE number = 0;
  int fd = -1;
};
