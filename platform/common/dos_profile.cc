// The private profile functions of DosDisk: files in the Windows directory, written through.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/common/dos_disk.h"
#include "platform/common/host_write.h"
#include "platform/common/profile_text.h"

namespace {

// A settings file never comes near this; a bigger one is read only this far and never
// rewritten, so that nothing of it is lost.
constexpr off_t kLargestProfile = 16 * 1024 * 1024;

bool has_any(std::string_view text, std::string_view chars) {
  return text.find_first_of(chars) != std::string_view::npos;
}

/// Reads at most kLargestProfile bytes; `whole` tells whether that was all of the file.
std::optional<std::string> read_host_file(const std::string& host, bool* whole) {
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string text;
  char chunk[65536];
  bool ok = true;
  while (static_cast<off_t>(text.size()) < kLargestProfile) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      ok = false;
    if (n <= 0)
      break;
    text.append(chunk, static_cast<size_t>(n));
  }
  if (whole != nullptr)
    *whole = ok && static_cast<off_t>(text.size()) < kLargestProfile;
  ::close(fd);
  if (!ok)
    return std::nullopt;
  if (static_cast<off_t>(text.size()) > kLargestProfile)
    text.resize(kLargestProfile);
  return text;
}

/// Writes a new copy beside the file and puts it in the file's place, so that a failed write
/// leaves the old file as it was.
bool replace_host_file(const std::string& host, const std::string& text) {
  std::string temporary = host + ".new~";
  mode_t mode = 0666;
  struct stat st;
  if (::stat(host.c_str(), &st) == 0)
    mode = st.st_mode & 07777;
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0)
    return false;
  bool ok = host_write::write_all(fd, text);
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok)
    ok = ::rename(temporary.c_str(), host.c_str()) == 0;
  if (!ok)
    ::unlink(temporary.c_str());
  return ok;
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

std::optional<DosPlace> DosDisk::profile_place(const char* file) const {
  if (file == nullptr || file[0] == '\0')
    return std::nullopt;
  std::string path = file;
  if (!has_any(path, "\\/:") && !windows_dir_.empty())
    path = windows_dir_ + "\\" + path;
  return locate(path);
}

std::optional<std::string> DosDisk::read_profile(const char* file) const {
  auto place = profile_place(file);
  if (!place || !place->exists)
    return std::nullopt;
  return read_host_file(place->host, nullptr);
}

UINT DosDisk::GetPrivateProfileInt(const char* section, const char* key, int def,
                                   const char* file) {
  UINT fallback = static_cast<UINT>(def);
  if (section == nullptr || key == nullptr)
    return fallback;
  auto text = read_profile(file);
  if (!text)
    return fallback;
  auto value = profile_text::find_value(*text, section, key);
  // An empty value counts as absent, as in the Windows profile functions.
  if (!value || value->c_str()[0] == '\0')
    return fallback;
  return static_cast<UINT>(profile_text::profile_int(*value));
}

int DosDisk::GetPrivateProfileString(const char* section, const char* key, const char* def,
                                     char* buffer, int size, const char* file) {
  if (buffer == nullptr || size <= 0)
    return 0;
  auto text = read_profile(file);
  if (section == nullptr)
    return copy_list(text ? profile_text::section_names(*text) : std::vector<std::string>(), buffer,
                     size);
  if (key == nullptr)
    return copy_list(text ? profile_text::key_names(*text, section) : std::vector<std::string>(),
                     buffer, size);
  std::optional<std::string> value;
  if (text)
    value = profile_text::find_value(*text, section, key);
  const char* source = value ? value->c_str() : (def != nullptr ? def : "");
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
  if (place->exists && (attributes_of(*place) & dos::FA_RDONLY))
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
  return replace_host_file(place->host, updated) ? TRUE : FALSE;
}
