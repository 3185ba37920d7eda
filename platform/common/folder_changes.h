// Change counts of a disk's folders, for a disk that sees every change made to them: a look at
// a folder that nothing has touched since the last one can be answered from what was seen then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class FolderChanges {
 public:
  enum class Change {
    Content,  ///< a file's bytes, size or attributes
    Entries,  ///< an entry made, removed or put in another's place
  };
  /// The entry at `host_path` changed. Its folder's listing changes with it; when entries
  /// changed, also the names in that folder and the listing of the folder above (which shows
  /// the folder's time).
  void changed(std::string_view host_path, Change change);
  /// The folder, and everything below it, may change from outside: it is never trusted.
  void read_through(std::string_view host_folder);

  // Stamps that differ after every change that can alter what was seen; none when a folder on
  // the way is read through.
  /// Where a path in the folder lies: the names in it and in every folder above.
  std::optional<uint64_t> place_stamp(std::string_view host_folder) const;
  /// The folder's listing (names, sizes, times and attributes of its entries).
  std::optional<uint64_t> listing_stamp(std::string_view host_folder) const;
  /// One entry: its place and its own bytes and attributes.
  std::optional<uint64_t> entry_stamp(std::string_view host_path) const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using Counts = std::unordered_map<std::string, uint64_t, Hash, std::equal_to<>>;
  void count_names(std::string_view folder);
  static void count(Counts& counts, std::string_view key);
  static uint64_t count_of(const Counts& counts, std::string_view key);

  Counts entries_;   ///< per entry: its bytes and attributes
  Counts listings_;  ///< per folder: its listing
  Counts names_;     ///< per folder: the names in it
  std::vector<std::string> read_through_;
  /// The length of the shortest folder with counted names or read through: a place stamp stops
  /// at the folders above it, which can have neither.
  size_t shortest_ = SIZE_MAX;
};
