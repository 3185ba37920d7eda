// The names in a host folder and their 8.3 forms, read into storage kept from one reading to
// the next, so that a folder looked at on every tick costs no heap.
#pragma once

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
  std::vector<char> records_;  ///< what the system hands over, a batch at a time
  std::vector<char> text_;     ///< the names, each with its terminator
  std::vector<size_t> starts_;
  std::vector<std::string_view> names_;
  std::vector<dos_names::ShortName> shorts_;
  std::vector<dos_names::ShortName> taken_;
  bool shorts_made_ = false;
};

}  // namespace disk_parts
