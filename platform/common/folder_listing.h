// The names in a folder of the machine's file system and their 8.3 forms, read into storage
// kept from one reading to the next, so that a folder looked at on every tick costs no heap.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/dos_names.h"

namespace disk_parts {

/// Gives each of `names` (sorted) its 8.3 name in `shorts`: a name that fits is upper-cased,
/// the others get "~1", "~2", ... in order, skipping forms another name already has. `taken`
/// is working storage.
void short_names_of(std::span<const std::string_view> names,
                    std::vector<dos_names::ShortName>& shorts,
                    std::vector<dos_names::ShortName>& taken);

class HostListing {
 public:
  /// Reads the entries of `host_dir` without "." and "..", sorted by name; none when the
  /// folder cannot be read.
  void read(const char* host_dir);
  size_t size() const { return names_.size(); }
  /// Valid until the next reading.
  std::string_view name(size_t i) const { return names_[i]; }
  /// Worked out for the whole folder on the first call after a reading.
  std::string_view short_name(size_t i);

 private:
  std::vector<char> text_;     ///< the names, each with its terminator
  std::vector<size_t> starts_;
  std::vector<std::string_view> names_;
  std::vector<dos_names::ShortName> shorts_;
  std::vector<dos_names::ShortName> taken_;
  bool shorts_made_ = false;
};

/// When a folder last changed (the later of its modification and change times, in nanoseconds
/// since 1970) and how long after that a listing must have been read to be trusted: longer
/// than the coarseness of the file system's stamps. Each backend gives it for its own stat.
struct FolderStamp {
  int64_t changed_ns = 0;
  int64_t margin_ns = 0;
};
FolderStamp folder_stamp(const struct stat& st);
/// The time now, in nanoseconds since 1970.
int64_t clock_now_ns();

/// The listings of the last few folders looked into, each kept while the folder's change time
/// and identity stay as they were when it was read. A listing read within a moment of its
/// folder's last change is read again next time: a file system stamps changes with a coarse
/// clock, so a change made in the same moment could leave the stamp as it was.
class ListingCache {
 public:
  /// The entries of the folder `host_dir`, whose stat the caller has just taken as `st`.
  /// Valid until the next call.
  HostListing& listing(const std::string& host_dir, const struct stat& st);

 private:
  struct Slot {
    std::string dir;
    dev_t device = 0;
    ino_t inode = 0;
    int64_t changed_ns = -1;  ///< the later of the folder's modification and change times
    int64_t trusted_ns = -1;  ///< reused only while changed_ns is older than this
    uint64_t used = 0;
    HostListing entries;
  };
  std::array<Slot, 4> slots_;
  uint64_t uses_ = 0;
};

}  // namespace disk_parts
