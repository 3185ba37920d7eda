// Change counts of a disk's folders, for a disk that sees every change made to them: a look at
// a folder that nothing has touched since the last one can be answered from what was seen then.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class FolderChanges {
 public:
  /// The entry at `host_path` was made, written, removed or given other attributes. Its folder
  /// counts a change, and so does the folder above (which lists that folder's time), and the
  /// entry itself when it is a folder.
  void changed(std::string_view host_path);
  /// The folder, and everything below it, may change from outside: it is never trusted.
  void read_through(std::string_view host_folder);
  /// A stamp of the folder and every folder above it, which differs after any change counted
  /// in one of them; none when one of them is read through.
  std::optional<uint64_t> stamp(std::string_view host_folder) const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  void count(std::string_view folder);

  std::unordered_map<std::string, uint64_t, Hash, std::equal_to<>> counts_;
  std::vector<std::string> read_through_;
};
