// A host folder's names on Windows, read with FindFirstFile and FindNextFile into the listing's
// kept buffers (the short names are the disk's own 8.3 forms, not the file system's), and the
// stamps of a folder's changes, which the run-time library gives in whole seconds.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/common/folder_listing.h"

namespace disk_parts {

void HostListing::read(const char* host_dir) {
  text_.clear();
  starts_.clear();
  names_.clear();
  shorts_made_ = false;
  std::string pattern = host_dir;
  if (!pattern.empty() && pattern.back() != '/' && pattern.back() != '\\')
    pattern += '/';
  pattern += '*';
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE)
    return;
  do {
    const char* name = found.cFileName;
    size_t size = strnlen(name, sizeof found.cFileName);
    if (size == 0 || (size == 1 && name[0] == '.') ||
        (size == 2 && name[0] == '.' && name[1] == '.'))
      continue;
    starts_.push_back(text_.size());
    text_.insert(text_.end(), name, name + size);
    text_.push_back('\0');
  } while (FindNextFileA(search, &found));
  FindClose(search);
  for (size_t start : starts_) names_.emplace_back(text_.data() + start);
  std::sort(names_.begin(), names_.end());
}

namespace {

// The run-time library gives a folder's times in whole seconds: a listing is trusted only
// when it was read more than two seconds after the folder's last change.
constexpr int64_t kMarginNs = 2'100'000'000;

int64_t changed_ns(const struct stat& st) {
  return static_cast<int64_t>(std::max(st.st_mtime, st.st_ctime)) * 1'000'000'000;
}

int64_t now_ns() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks;
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  // 100 ns units since 1601; the folder's times count from 1970.
  return static_cast<int64_t>(ticks.QuadPart - 116444736000000000ULL) * 100;
}

}  // namespace

FolderStamp folder_stamp(const struct stat& st) {
  return FolderStamp{changed_ns(st), kMarginNs};
}

int64_t clock_now_ns() {
  return now_ns();
}

}  // namespace disk_parts
