// The change counts of a disk's folders.
#include "platform/common/folder_changes.h"

#include <algorithm>

namespace {

/// The folder that holds `path`; empty for a path without a slash or for "/".
std::string_view folder_of(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// A lone "/" is kept, so the root does not turn into an empty path.
std::string_view without_slash(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

// Looks up by view first, so a key string is built only when a path is counted for the first time.
void FolderChanges::count(Counts& counts, std::string_view key) {
  auto found = counts.find(key);
  if (found != counts.end())
    ++found->second;
  else
    counts.emplace(std::string(key), 1);
}

uint64_t FolderChanges::count_of(const Counts& counts, std::string_view key) {
  auto found = counts.find(key);
  return found != counts.end() ? found->second : 0;
}

// Lowering shortest_ here keeps the walk in place_stamp() long enough to reach this folder.
void FolderChanges::count_names(std::string_view folder) {
  count(names_, folder);
  shortest_ = std::min(shortest_, folder.size());
}

// Making "/d/a/f" with Change::Entries counts names in "/d/a" and "/d/a/f", and listings of
// "/d/a", "/d" and "/d/a/f"; Change::Content counts only the entry and the listing of "/d/a".
void FolderChanges::changed(std::string_view host_path, Change change) {
  host_path = without_slash(host_path);
  std::string_view folder = folder_of(host_path);
  count(entries_, host_path);
  count(listings_, folder);
  if (change == Change::Entries) {
    count_names(folder);
    count(listings_, folder_of(folder));
    // A folder put in a file's place, or a file in a folder's: what lay in it is gone.
    count_names(host_path);
    count(listings_, host_path);
  }
}

void FolderChanges::read_through(std::string_view host_folder) {
  // Stored without its end slash, because place_stamp() compares whole strings.
  read_through_.emplace_back(without_slash(host_folder));
  shortest_ = std::min(shortest_, read_through_.back().size());
}

std::optional<uint64_t> FolderChanges::place_stamp(std::string_view host_folder) const {
  uint64_t sum = 0;
  // With nothing counted or read through, shortest_ is SIZE_MAX and the stamp is 0 at once.
  for (std::string_view folder = without_slash(host_folder);
       !folder.empty() && folder.size() >= shortest_; folder = folder_of(folder)) {
    if (std::find(read_through_.begin(), read_through_.end(), folder) != read_through_.end())
      return std::nullopt;
    // Counts only grow, so one change cannot cancel another in the sum: 2 for "/d/a" and 1 for
    // "/d" give 3.
    sum += count_of(names_, folder);
  }
  return sum;
}

std::optional<uint64_t> FolderChanges::listing_stamp(std::string_view host_folder) const {
  std::optional<uint64_t> place = place_stamp(host_folder);
  if (!place)
    return std::nullopt;
  return *place + count_of(listings_, without_slash(host_folder));
}

std::optional<uint64_t> FolderChanges::entry_stamp(std::string_view host_path) const {
  host_path = without_slash(host_path);
  std::optional<uint64_t> place = place_stamp(folder_of(host_path));
  if (!place)
    return std::nullopt;
  // A content change to a sibling leaves this stamp as it was.
  return *place + count_of(entries_, host_path);
}
