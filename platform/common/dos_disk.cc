// The DOS view of host folders: drives, paths, names and the current directory.
#include "platform/common/dos_disk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/common/dos_disk_parts.h"
#include "platform/common/dos_names.h"

namespace {

// With `native` set, a backslash is an ordinary character of a name, as it is in a Linux file
// name.
bool separator(char c, bool native) {
  return c == '/' || (!native && c == '\\');
}

// Empty names are dropped, so leading, trailing and doubled separators count for nothing: "/a//b/"
// gives "a" and "b". Unlike apply_names, it keeps "." and ".." as names.
std::vector<std::string> split_names(std::string_view text, bool native) {
  std::vector<std::string> names;
  std::string name;
  for (char c : text) {
    if (separator(c, native)) {
      if (!name.empty())
        names.push_back(name);
      name.clear();
    } else {
      name += c;
    }
  }
  if (!name.empty())
    names.push_back(name);
  return names;
}

// "." stays and ".." goes up, stopping at the root.
void apply_names(std::vector<std::string_view>& at, std::string_view text, bool native) {
  while (!text.empty()) {
    size_t cut = 0;
    while (cut < text.size() && !separator(text[cut], native)) ++cut;
    std::string_view name = text.substr(0, cut);
    // The last name has no separator after it, and remove_prefix past the end of a view is
    // undefined.
    text.remove_prefix(cut < text.size() ? cut + 1 : cut);
    if (name.empty() || name == ".")
      continue;
    if (name == "..") {
      if (!at.empty())
        at.pop_back();
      continue;
    }
    // This stores a view, not a copy: the text of the path must outlive the use of `at`.
    at.push_back(name);
  }
}

/// The host's spelling of `name` in a folder: the name as written when it is there, otherwise
/// the first entry equal to it without regard to case, otherwise the first whose 8.3 form is.
std::optional<std::string_view> find_name(disk_parts::HostListing& listing, std::string_view name) {
  // Each rule has a pass of its own, because a single pass would let an early entry that differs
  // in case win over a later exact one.
  for (size_t i = 0; i < listing.size(); ++i)
    if (listing.name(i) == name)
      return listing.name(i);
  for (size_t i = 0; i < listing.size(); ++i)
    if (dos_names::iequal(listing.name(i), name))
      return listing.name(i);
  for (size_t i = 0; i < listing.size(); ++i)
    if (dos_names::iequal(listing.short_name(i), name))
      return listing.name(i);
  return std::nullopt;
}

/// Sets name `i` of `names`, reusing the storage of a name that is there already.
void set_name(std::vector<std::string>& names, size_t i, std::string_view name) {
  if (i < names.size()) {
    names[i].assign(name);
  } else {
    names.emplace_back(name);
  }
}

}  // namespace

// The folder of a drive mapped to the host's root is held as "", so names join without a double
// slash: "" with "a" and "b" gives "/a/b", and "" with no names gives "/".
std::string disk_parts::host_of(const std::string& folder, const std::vector<std::string>& names) {
  std::string host = folder;
  for (const std::string& name : names) host += "/" + name;
  return host.empty() ? "/" : host;
}

DosDisk::DosDisk()
    : searches_(disk_parts::kOpenSearches), scratch_(std::make_unique<DiskScratch>()) {
  handles_.reserve(disk_parts::kOpenHandles);
}
DosDisk::~DosDisk() {
  close_all();
}

bool DosDisk::map_drive(int drive, const std::string& host_folder) {
  if (drive < 0 || drive >= kDrives)
    return false;
  // realpath makes the folder absolute and resolves links, so dos_path_of_host can compare folders
  // as plain text. Given a null buffer it allocates the result, which is why it is freed below.
  char* real = ::realpath(host_folder.c_str(), nullptr);
  if (real == nullptr)
    return false;
  std::string folder = real;
  std::free(real);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  // This has to be asked before mapped_[drive] is set, or no drive would ever count as the first.
  bool first = std::none_of(mapped_.begin(), mapped_.end(), [](bool m) { return m; });
  folders_[drive] = folder;
  mapped_[drive] = true;
  cwd_[drive].clear();
  if (first)
    current_drive_ = drive;
  return true;
}

bool DosDisk::mapped(int drive) const {
  return drive >= 0 && drive < kDrives && mapped_[drive];
}

std::string DosDisk::drive_folder(int drive) const {
  return mapped(drive) ? folders_[drive] : std::string();
}

void DosDisk::set_cwd_listener(std::function<void(const std::string&)> listener) {
  cwd_listener_ = std::move(listener);
  // The new listener is called at once if the current drive is mapped, so it need not wait for the
  // next change to learn the folder.
  notify_cwd();
}

bool DosDisk::set_windows_dir(const std::string& dos_path) {
  auto place = locate(dos_path);
  if (!place || !place->exists || !place->is_dir)
    return false;
  // The full path is kept rather than the text given, so a relative `dos_path` keeps its meaning
  // after a later chdir or setdisk.
  windows_dir_ = dos_text(place->drive, place->names);
  return true;
}

std::string DosDisk::dos_text(int drive, const std::vector<std::string>& names) {
  std::string text(1, static_cast<char>('A' + drive));
  text += ":\\";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0)
      text += '\\';
    text += names[i];
  }
  return text;
}

std::string DosDisk::dos_path_of_host(const std::string& host_path) const {
  int best = -1;
  for (int d = 0; d < kDrives; ++d) {
    if (!mapped_[d])
      continue;
    const std::string& f = folders_[d];
    // The test for '/' keeps /srv/ab from counting as inside /srv/a. A folder held as "" takes in
    // every absolute host path.
    bool inside =
        host_path == f || (host_path.size() > f.size() && host_path.compare(0, f.size(), f) == 0 &&
                           host_path[f.size()] == '/');
    // With C on /srv and D on /srv/d, the host path /srv/d/x becomes D:\x. Between folders of
    // equal length the lower letter stays.
    if (inside && (best < 0 || f.size() > folders_[best].size()))
      best = d;
  }
  if (best < 0)
    return std::string();
  return dos_text(best, split_names(host_path.substr(folders_[best].size()), true));
}

std::optional<DosPlace> DosDisk::locate(std::string_view path) const {
  DosPlace place;
  if (!locate_into(path, place))
    return std::nullopt;
  return place;
}

namespace {

/// The folder of a located place: where a change would move it.
std::string_view folder_of_place(const DosPlace& place) {
  std::string_view host = place.host;
  // A drive's root has no names to cut off, and cutting its host path would lead out of the
  // drive's folder.
  if (place.names.empty())
    return host;
  size_t slash = host.find_last_of('/');
  return slash == std::string_view::npos ? host : host.substr(0, slash);
}

}  // namespace

bool DosDisk::locate_into(std::string_view path, DosPlace& place) const {
  if (changes_ == nullptr)
    return locate_on_host(path, place);
  auto& memos = scratch_->places;
  for (const LocateMemo& memo : memos) {
    // A memo counts while the folder holding the place still has the stamp it had when the memo
    // was made. A hit leaves the scratch's `located` untouched, so a caller that needs that stat
    // uses locate_on_host.
    if (memo.path == path && changes_->place_stamp(folder_of_place(memo.place)) == memo.stamp) {
      place = memo.place;
      return true;
    }
  }
  if (!locate_on_host(path, place))
    return false;
  std::optional<uint64_t> stamp;
  // The memo's key is the text of the path alone, so a path that depends on the current drive or
  // directory must not be kept: after a chdir the same text would name another place.
  if (rememberable(path))
    stamp = changes_->place_stamp(folder_of_place(place));
  if (!stamp)
    return true;
  // An outdated memo of the same path goes first, so no path holds two of the 16 places.
  memos.erase(std::remove_if(memos.begin(), memos.end(),
                             [&](const LocateMemo& m) { return m.path == path; }),
              memos.end());
  if (memos.size() >= 16)
    memos.erase(memos.begin());
  memos.push_back(LocateMemo{std::string(path), *stamp, place});
  return true;
}

// Settles the drive, builds the list of names from the root, then looks for them on the host. True
// means that the path could be placed on a mapped drive, not that anything is there: `exists`
// tells that.
bool DosDisk::locate_on_host(std::string_view path, DosPlace& place) const {
  if (path.empty())
    return false;
  place.drive = current_drive_;
  bool native = native_root_ >= 0 && path.front() == '/';
  bool absolute = false;
  if (native) {
    place.drive = native_root_;
    absolute = true;
  } else if (path.size() >= 2 && path[1] == ':') {
    char letter = dos_names::upper(path[0]);
    if (letter < 'A' || letter > 'Z')
      return false;
    place.drive = letter - 'A';
    path.remove_prefix(2);
  }
  if (!mapped(place.drive))
    return false;
  if (!path.empty() && separator(path.front(), native))
    absolute = true;
  std::vector<std::string_view>& wanted = scratch_->wanted;
  wanted.clear();
  // Each drive has its own current directory: with D at \WORK, "D:NOTES" gives WORK and NOTES. The
  // names are put in before the path is applied, so that ".." can remove them.
  if (!absolute)
    wanted.assign(cwd_[place.drive].begin(), cwd_[place.drive].end());
  apply_names(wanted, path, native);

  // A path written as the host spells it is found whole, with one look-up however deep it
  // lies: the name as written wins over every other spelling in each folder on the way.
  std::string& host = place.host;
  host.assign(folders_[place.drive]);
  for (std::string_view name : wanted) {
    host += '/';
    host += name;
  }
  if (host.empty())
    host = "/";
  struct stat& st = scratch_->located;
  // A failed stat may mean just another spelling, so the names are then matched folder by folder.
  if (::stat(host.c_str(), &st) != 0) {
    walk_names(place.drive, wanted, place);
    return true;
  }
  for (size_t i = 0; i < wanted.size(); ++i) set_name(place.names, i, wanted[i]);
  place.names.resize(wanted.size());
  place.exists = true;
  place.is_dir = S_ISDIR(st.st_mode);
  place.parent_exists = true;
  return true;
}

void DosDisk::walk_names(int drive, const std::vector<std::string_view>& wanted,
                         DosPlace& place) const {
  static const std::string kRoot = "/";
  std::string& host = place.host;
  const size_t count = wanted.size();
  size_t first = 0;
  struct stat st;
  bool have_stat = false;
  // Most often only the last name is missing as written (a file not there yet, or spelt in
  // another case): its folder is found whole, and only that folder is looked into.
  if (count > 1) {
    host.assign(folders_[drive]);
    for (size_t i = 0; i + 1 < count; ++i) {
      host += '/';
      host += wanted[i];
    }
    if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      for (size_t i = 0; i + 1 < count; ++i) set_name(place.names, i, wanted[i]);
      first = count - 1;
      // `st` already describes the folder in `host`, so the loop's first step can list it without
      // a second stat.
      have_stat = true;
    }
  }
  // Either there is at most one name or the folder was not found as written, so the walk starts at
  // the drive's folder and `host` drops what the attempt above put in it.
  if (first == 0)
    host.assign(folders_[drive]);
  bool present = true;
  place.parent_exists = true;
  for (size_t i = first; i < count; ++i) {
    std::optional<std::string_view> found;
    // Once a name is missing nothing below it can exist, so the remaining names are taken without
    // looking.
    if (present) {
      const std::string& dir = host.empty() ? kRoot : host;
      if (have_stat || (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        found = find_name(scratch_->listings.listing(dir, st), wanted[i]);
      else if (i > 0)
        present = false;  // the name before is no folder
      have_stat = false;
    }
    if (found) {
      set_name(place.names, i, *found);
    } else {
      // A missing last name leaves parent_exists true. For DATA\LOGS\A.TXT without DATA, the first
      // step has i + 1 = 1 < 3 and clears it.
      if (!present || i + 1 < count)
        place.parent_exists = false;
      present = false;
      set_name(place.names, i, wanted[i]);
      // Names that were found keep the host's spelling; the missing ones alone are put in upper
      // case.
      if (upper_case_new_names_)
        for (char& c : place.names[i]) c = dos_names::upper(c);
    }
    host += '/';
    host += place.names[i];
  }
  place.names.resize(count);
  if (host.empty())
    host = "/";
  // This stat also fills `located` for the finished path. It follows links, so a listed link whose
  // target is gone counts as not existing.
  place.exists = present && ::stat(host.c_str(), &scratch_->located) == 0;
  place.is_dir = place.exists && S_ISDIR(scratch_->located.st_mode);
  if (count == 0)
    place.parent_exists = true;
}

int DosDisk::attributes_of(const DosPlace& place) const {
  struct stat st;
  // An entry that cannot be looked at gives 0, with neither FA_DIREC nor FA_ARCH.
  if (::stat(place.host.c_str(), &st) != 0)
    return 0;
  static const std::string kNoName;
  const std::string& name = place.names.empty() ? kNoName : place.names.back();
  return attributes_from(S_ISDIR(st.st_mode), (st.st_mode & S_IWUSR) != 0, place.host, name);
}

int DosDisk::attributes_from(bool is_dir, bool writable, const std::string& host,
                             const std::string& name) const {
  int attrib = is_dir ? dos::FA_DIREC : dos::FA_ARCH;
  // The root of a drive has no name, so no flags are asked for it and it has FA_DIREC alone.
  if (attributes_ != nullptr && !name.empty())
    attrib |= attributes_->flags(host, name, writable);
  return attrib;
}

bool DosDisk::make_folders(const DosPlace& place, bool include_last) {
  std::string host = folders_[place.drive];
  // For the names A, B and C this gives 3 with `include_last` and 2 without. The test for no names
  // keeps the unsigned 0 - 1 from wrapping to a huge count.
  size_t count = place.names.size() - (include_last || place.names.empty() ? 0 : 1);
  for (size_t i = 0; i < count; ++i) {
    host += "/" + place.names[i];
    if (disk_parts::is_folder(host))
      continue;
    // The first failure ends the work, and folders made before it stay.
    if (::mkdir(host.c_str(), 0777) != 0)
      return false;
    changed(host, FolderChanges::Change::Entries);
  }
  return true;
}

void DosDisk::changed(const std::string& host_path, FolderChanges::Change change) {
  if (changes_ != nullptr)
    changes_->changed(host_path, change);
}

bool DosDisk::rememberable(std::string_view path) const {
  // C:\DATA passes; C:DATA and \DATA do not, as the first needs a current directory and the second
  // a current drive.
  const bool rooted = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  return changes_ != nullptr && rooted && native_root_ < 0;
}

void DosDisk::notify_cwd() const {
  if (cwd_listener_ && mapped(current_drive_))
    cwd_listener_(disk_parts::host_of(folders_[current_drive_], cwd_[current_drive_]));
}

int DosDisk::setdisk(int drive) {
  // An unmapped drive is ignored, and choosing the current drive again does not call the listener.
  if (mapped(drive) && drive != current_drive_) {
    current_drive_ = drive;
    notify_cwd();
  }
  return kDrives;
}

int DosDisk::chdir(const char* path) {
  if (path == nullptr)
    return -1;
  auto place = locate(path);
  // A place on an unmapped drive is null, while a missing path and a file both give a place that
  // is no folder; the three get different reasons below.
  if (!place || !place->is_dir) {
    if (chdir_refusal_listener_)
      chdir_refusal_listener_(path, !place           ? "no such drive"
                                    : place->exists ? std::strerror(ENOTDIR)
                                                    : std::strerror(ENOENT));
    return -1;
  }
  // Without a native root, changing to D:\WORK while C is current sets D's directory and leaves C
  // current, so the listener is not called.
  cwd_[place->drive] = place->names;
  // A native path names one place whatever drive is current, as it does for every other
  // program on the host: changing to it makes its drive current too.
  if (native_root_ >= 0 && path[0] == '/' && place->drive != current_drive_) {
    current_drive_ = place->drive;
    notify_cwd();
  } else if (place->drive == current_drive_) {
    notify_cwd();
  }
  return 0;
}

char* DosDisk::getcwd(char* buffer, int size) const {
  if (buffer == nullptr || size <= 0 || !mapped(current_drive_))
    return nullptr;
  std::string text = dos_text(current_drive_, cwd_[current_drive_]);
  if (text.size() + 1 > static_cast<size_t>(size))
    return nullptr;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return buffer;
}
