// The private profile functions of DosDisk: files in the Windows directory, written through.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "platform/common/dos_disk.h"
#include "platform/common/dos_disk_parts.h"
#include "platform/common/dos_names.h"
#include "platform/common/fd_write.h"
#include "platform/common/profile_text.h"

namespace {

// A settings file never comes near this; a bigger one is read only this far and never
// rewritten, so that nothing of it is lost.
constexpr off_t kLargestProfile = 16 * 1024 * 1024;

bool has_any(std::string_view text, std::string_view chars) {
  return text.find_first_of(chars) != std::string_view::npos;
}

// A profile file that the program creates: only its owner reads and writes it.
constexpr mode_t kNewProfileMode = 0600;

/// Reads at most kLargestProfile bytes; `whole` tells whether that was all of the file. Null
/// when it cannot be read, with the reason in `why`. A FIFO or a device planted under the
/// file's name is refused without waiting for it.
std::optional<std::string> read_host_file(const std::string& host, bool* whole,
                                          std::string* why = nullptr) {
  auto refuse = [&](const char* reason) -> std::optional<std::string> {
    if (why != nullptr)
      *why = reason;
    return std::nullopt;
  };
  int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return refuse(std::strerror(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse(S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
  }
  std::string text;
  char chunk[65536];
  int error = 0;
  while (static_cast<off_t>(text.size()) < kLargestProfile) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      error = errno;
    if (n <= 0)
      break;
    text.append(chunk, static_cast<size_t>(n));
  }
  if (whole != nullptr)
    *whole = error == 0 && static_cast<off_t>(text.size()) < kLargestProfile;
  ::close(fd);
  if (error != 0)
    return refuse(std::strerror(error));
  if (static_cast<off_t>(text.size()) > kLargestProfile)
    text.resize(kLargestProfile);
  return text;
}

std::string folder_of(const std::string& host) {
  size_t slash = host.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

constexpr char kCopyMark[] = ".new-";
constexpr size_t kCopyLetters = 8;

/// A new file beside `host` under a name nobody can have prepared: made here (O_EXCL), never
/// through a link (O_NOFOLLOW); -1 with errno when none can be made.
int create_temporary(const std::string& host, std::string& temporary) {
  static std::minstd_rand names(std::random_device{}());
  constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 64; ++attempt) {
    temporary = host + kCopyMark;
    for (size_t i = 0; i < kCopyLetters; ++i) temporary += kLetters[names() % (sizeof kLetters - 1)];
    temporary += '~';
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    kNewProfileMode);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  errno = EEXIST;
  return -1;
}

bool sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

/// Writes a new copy beside the file and puts it in the file's place, so that a failed write
/// leaves the old file as it was; the copy keeps the old file's permissions. `durable` syncs
/// the copy before the rename and the folder after it, so that the new bytes under the old name
/// survive a power cut; a disk that is not durable (the simulated PC's) has no power to lose.
/// 0, or the errno of the failure.
int replace_host_file(const std::string& host, const std::string& text, bool durable) {
  std::string temporary;
  int fd = create_temporary(host, temporary);
  if (fd < 0)
    return errno;
  struct stat st;
  bool ok = true;
  if (::lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    ok = ::fchmod(fd, st.st_mode & 0777) == 0;
  ok = ok && fd_write::write_all(fd, text);
  ok = ok && (!durable || ::fsync(fd) == 0);
  int error = ok ? 0 : errno;
  if (::close(fd) != 0 && error == 0)
    error = errno;
  if (error == 0 && ::rename(temporary.c_str(), host.c_str()) != 0)
    error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return error;
  }
  if (durable && !sync_folder(folder_of(host)))
    return errno;
  return 0;
}

ProfileCache::Version version_of(const std::string& host) {
  ProfileCache::Version v;
  struct stat st;
  if (::stat(host.c_str(), &st) != 0)
    return v;
  v.device = st.st_dev;
  v.inode = st.st_ino;
  v.size = st.st_size;
  v.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  v.ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return v;
}

/// Copies `items` as a list of texts, each ended by a zero and the list by another, cut to
/// fit `size`; returns the characters copied without the last zero.
int copy_list(const std::vector<std::string>& items, char* buffer, int size) {
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  int at = 0;
  for (const std::string& item : items) {
    const char* text = item.c_str();
    int length = static_cast<int>(std::strlen(text));
    if (at + length + 1 > size - 1)
      length = size - 2 - at;
    if (length <= 0)
      break;
    std::memcpy(buffer + at, text, static_cast<size_t>(length));
    at += length;
    buffer[at++] = '\0';
  }
  buffer[at] = '\0';
  return at == 0 ? 0 : at;
}

}  // namespace

std::string DosDisk::profile_path(const char* file) const {
  std::string path = file;
  if (!has_any(path, "\\/:") && !windows_dir_.empty())
    path = windows_dir_ + "\\" + path;
  return path;
}

bool DosDisk::is_profile_path(std::string_view path, const char* file) const {
  const std::string_view name(file);
  if (has_any(name, "\\/:") || windows_dir_.empty())
    return path == name;
  return path.size() == windows_dir_.size() + 1 + name.size() && path.starts_with(windows_dir_) &&
         path[windows_dir_.size()] == '\\' && path.ends_with(name);
}

std::optional<DosPlace> DosDisk::profile_place(const char* file) const {
  if (file == nullptr || file[0] == '\0')
    return std::nullopt;
  return locate(profile_path(file));
}

// Settings are read key by key, each read asking for the file again: the file is read and
// split only when it has changed since, so that a large file costs one pass and not one a key.
const profile_text::Index* DosDisk::read_profile(const char* file) {
  // A file whose folder nothing has changed since it was read is as it was then. Every key
  // of a start asks for it: the path asked by is compared without being built.
  if (profiles_ && changes_ != nullptr && file != nullptr && file[0] != '\0') {
    for (const ProfileCache::Entry& e : profiles_->entries)
      if (e.seen && is_profile_path(e.asked, file) && changes_->entry_stamp(e.host) == e.seen)
        return e.readable ? &e.index : nullptr;
  }
  const std::string asked = changes_ != nullptr && file != nullptr ? profile_path(file) : "";
  auto place = profile_place(file);
  if (!place || !place->exists)
    return nullptr;  // no file: the defaults, as intended
  if (!profiles_)
    profiles_ = std::make_unique<ProfileCache>();
  auto& entries = profiles_->entries;
  auto it = std::find_if(entries.begin(), entries.end(),
                         [&](const ProfileCache::Entry& e) { return e.host == place->host; });
  ProfileCache::Version version = version_of(place->host);
  version.openable = openable(*place);
  if (it == entries.end()) {
    entries.push_back(ProfileCache::Entry{place->host, {}, false, {}, {}, {}});
    it = entries.end() - 1;
  } else if (it->version == version) {
    it->asked = asked;
    it->seen = rememberable(asked) ? changes_->entry_stamp(it->host) : std::nullopt;
    return it->readable ? &it->index : nullptr;
  }
  it->asked = asked;
  it->seen = rememberable(asked) ? changes_->entry_stamp(it->host) : std::nullopt;
  it->version = version;
  std::string why;
  auto text = version.openable ? read_host_file(place->host, nullptr, &why) : std::nullopt;
  if (!version.openable)
    why = std::strerror(EACCES);
  it->readable = text.has_value();
  it->index = text ? profile_text::index_of(*text) : profile_text::Index{};
  if (!text && reporter_ != nullptr)
    reporter_->report("cannot read " + reported_name(place->host) + ": " + why +
                      "; its settings are taken as "
                      "their defaults");
  return it->readable ? &it->index : nullptr;
}

UINT DosDisk::GetPrivateProfileInt(const char* section, const char* key, int def,
                                   const char* file) {
  UINT fallback = static_cast<UINT>(def);
  if (section == nullptr || key == nullptr)
    return fallback;
  const profile_text::Index* index = read_profile(file);
  if (index == nullptr)
    return fallback;
  auto value = profile_text::find_value(*index, section, key);
  // An empty value counts as absent, as in the Windows profile functions.
  if (!value || value->c_str()[0] == '\0')
    return fallback;
  return static_cast<UINT>(profile_text::profile_int(*value));
}

void DosDisk::replace_profile_default(std::string section, std::string key, std::string def,
                                      std::string here) {
  replaced_defaults_.push_back(
      {dos_names::upper(section), dos_names::upper(key), std::move(def), std::move(here)});
}

int DosDisk::GetPrivateProfileString(const char* section, const char* key, const char* def,
                                     char* buffer, int size, const char* file) {
  if (buffer == nullptr || size <= 0)
    return 0;
  const profile_text::Index* index = read_profile(file);
  if (section == nullptr)
    return copy_list(index ? profile_text::section_names(*index) : std::vector<std::string>(),
                     buffer, size);
  if (key == nullptr)
    return copy_list(index ? profile_text::key_names(*index, section) : std::vector<std::string>(),
                     buffer, size);
  std::optional<std::string> value;
  if (index)
    value = profile_text::find_value(*index, section, key);
  const char* source = value ? value->c_str() : (def != nullptr ? def : "");
  if (!value && def != nullptr) {
    for (const ReplacedDefault& r : replaced_defaults_)
      if (r.def == def && r.section == dos_names::upper(section) &&
          r.key == dos_names::upper(key))
        source = r.here.c_str();
  }
  size_t length = std::min(std::strlen(source), static_cast<size_t>(size - 1));
  std::memcpy(buffer, source, length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

BOOL DosDisk::WritePrivateProfileString(const char* section, const char* key, const char* value,
                                        const char* file) {
  // Every write goes to the disk at once, so there is no cached copy to write out.
  if (section == nullptr && key == nullptr && value == nullptr)
    return file != nullptr;
  if (section == nullptr || has_any(section, "[]\r\n"))
    return FALSE;
  if (key != nullptr) {
    std::string_view k(key);
    while (!k.empty() && (k.front() == ' ' || k.front() == '\t')) k.remove_prefix(1);
    while (!k.empty() && (k.back() == ' ' || k.back() == '\t')) k.remove_suffix(1);
    if (k.empty() || k.front() == '[' || has_any(k, "=\r\n"))
      return FALSE;
  }
  auto place = profile_place(file);
  if (!place || place->is_dir || (!place->exists && !place->parent_exists))
    return FALSE;
  if (place->exists && ((attributes_of(*place) & dos::FA_RDONLY) || !openable(*place)))
    return FALSE;

  std::string text;
  if (place->exists) {
    bool whole = false;
    auto old = read_host_file(place->host, &whole);
    if (!old || !whole)
      return FALSE;
    text = std::move(*old);
  } else if (key == nullptr || value == nullptr) {
    return TRUE;  // nothing to remove from a file that is not there
  }
  std::string updated;
  if (key == nullptr) {
    updated = profile_text::remove_section(text, section);
  } else if (value == nullptr) {
    updated = profile_text::remove_key(text, section, key);
  } else {
    // A line end inside a value would start lines of its own: the value ends there.
    std::string_view v(value);
    updated = profile_text::set_value(text, section, key, v.substr(0, v.find_first_of("\r\n")));
  }
  if (place->exists && updated == text)
    return TRUE;
  int error = replace_host_file(place->host, updated, durable_);
  changed(place->host, FolderChanges::Change::Entries);
  write_outcome(place->host, error);
  return error == 0 ? TRUE : FALSE;
}

bool is_rewrite_copy_name(std::string_view name) {
  const size_t tail = sizeof kCopyMark - 1 + kCopyLetters + 1;
  if (name.size() <= tail || name.back() != '~')
    return false;
  std::string_view mark = name.substr(name.size() - tail, sizeof kCopyMark - 1);
  std::string_view letters = name.substr(name.size() - 1 - kCopyLetters, kCopyLetters);
  return mark == kCopyMark && std::all_of(letters.begin(), letters.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
         });
}
