// What the pieces of DosDisk share: short names, searches, handles and the kept working storage.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/dos_disk.h"
#include "platform/common/dos_names.h"
#include "platform/common/folder_listing.h"
#include "platform/common/profile_text.h"

namespace disk_parts {

// As many as the run-time library and DOS let one program have open.
constexpr size_t kOpenStreams = 20;
constexpr size_t kOpenHandles = 20;
// Searches a program started and never finished; the oldest go first beyond this.
constexpr size_t kOpenSearches = 16;

/// The 8.3 name of each of `names` (sorted), as short_names_of gives them.
std::vector<std::string> short_names(const std::vector<std::string>& names);
bool is_folder(const std::string& host_path);
std::string host_of(const std::string& folder, const std::vector<std::string>& names);

}  // namespace disk_parts

struct DosEntry {
  dos_names::ShortName name{};  ///< 8.3, upper case
  int attrib = 0;
  int64_t size = 0;
  int64_t mtime = 0;
};

/// One slot of the searches a program has under way; a free slot has id 0. The entries'
/// storage stays with the slot for the searches that follow.
struct DosSearch {
  int32_t id = 0;
  uint64_t started = 0;  ///< the oldest search goes first when every slot is taken
  std::vector<DosEntry> entries;
  size_t next = 0;
};

/// An open file; one opened as before, with nothing changed since, has no descriptor (-1) and
/// seeks within the size seen then.
struct DosHandle {
  HFILE number = 0;
  int fd = -1;
  int64_t size = 0;
  int64_t pos = 0;
};

/// Where a path was found, for the same path while nothing has changed.
struct LocateMemo {
  std::string path;
  uint64_t stamp = 0;
  DosPlace place;
};

/// What an OpenFile found, for the same path and style while nothing has changed.
struct OpenMemo {
  std::string path;
  UINT style = 0;
  uint64_t stamp = 0;
  bool opened = false;
  int64_t size = 0;
  OFSTRUCT of;
  DosPlace place;
};

/// The matches of a directory search, for the same pattern and attributes while nothing has
/// changed.
struct SearchMemo {
  std::string pattern;
  int attrib = 0;
  std::string folder;  ///< the host folder searched
  uint64_t stamp = 0;
  std::vector<DosEntry> found;
};

/// Storage that the paths taken on every tick reuse, so that they need no heap once warm.
struct DiskScratch {
  disk_parts::ListingCache listings;
  struct stat located {};  ///< the host's stat of the last place located, when it exists
  std::vector<std::string_view> wanted;  ///< the names of the path being located
  DosPlace open_place;                   ///< OpenFile's
  DosPlace search_place;                 ///< findfirst's folder
  std::vector<DosEntry> found;           ///< findfirst's matches before they get a slot
  std::vector<LocateMemo> places;        ///< the last few located, newest last
  std::vector<OpenMemo> opens;           ///< the last few, newest last
  std::vector<SearchMemo> searches;      ///< the last few, newest last
  std::string entry_host;
  std::string entry_name;
};

/// The profile files read so far, each with what identifies the version read (a rewrite makes
/// a new file, an edit changes the size or the change time), so that a file is read and split
/// again only when it has changed.
struct ProfileCache {
  struct Version {
    uint64_t device = 0, inode = 0;
    int64_t size = -1, mtime_ns = 0, ctime_ns = 0;
    bool openable = true;  ///< see DiskAttributes::openable: a change of rights, as ctime is
    bool operator==(const Version&) const = default;
  };
  struct Entry {
    std::string host;
    Version version;
    bool readable = false;
    profile_text::Index index;
    std::string asked;             ///< the path it was last asked by
    std::optional<uint64_t> seen;  ///< the stamp of its folder then (FolderChanges)
  };
  std::vector<Entry> entries;
};
