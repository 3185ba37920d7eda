// The change counts of a disk's folders.
#include "platform/common/folder_changes.h"

#include <algorithm>

namespace {

/// The folder that holds `path`; empty for a path without a slash or for "/".
std::string_view folder_of(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

}  // namespace

void FolderChanges::count(std::string_view folder) {
  auto found = counts_.find(folder);
  if (found != counts_.end())
    ++found->second;
  else
    counts_.emplace(std::string(folder), 1);
}

void FolderChanges::changed(std::string_view host_path) {
  std::string_view folder = folder_of(host_path);
  count(host_path);
  count(folder);
  count(folder_of(folder));
}

void FolderChanges::read_through(std::string_view host_folder) {
  while (host_folder.size() > 1 && host_folder.back() == '/') host_folder.remove_suffix(1);
  read_through_.emplace_back(host_folder);
}

std::optional<uint64_t> FolderChanges::stamp(std::string_view host_folder) const {
  while (host_folder.size() > 1 && host_folder.back() == '/') host_folder.remove_suffix(1);
  uint64_t sum = 0;
  for (std::string_view folder = host_folder; !folder.empty(); folder = folder_of(folder)) {
    if (std::find(read_through_.begin(), read_through_.end(), folder) != read_through_.end())
      return std::nullopt;
    auto found = counts_.find(folder);
    if (found != counts_.end())
      sum += found->second;
  }
  return sum;
}
