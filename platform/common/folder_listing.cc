// A folder of the machine's file system read with getdents64 into kept buffers (opendir would
// take heap on each call), and the stamps of its changes in nanoseconds.
#include "platform/common/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ctime>

namespace disk_parts {

namespace {

constexpr size_t kRecordBatch = 32768;
// How long after its folder's last change a listing must have been read to be trusted: longer
// than a clock tick (the kernel stamps changes with its coarse clock) for stamps in
// nanoseconds, and longer than FAT's two seconds for stamps in whole seconds.
constexpr int64_t kFineMargin = 20'000'000;
constexpr int64_t kCoarseMargin = 2'100'000'000;

int64_t nanoseconds(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

int64_t changed_ns(const struct stat& st) {
  return std::max(nanoseconds(st.st_mtim), nanoseconds(st.st_ctim));
}

int64_t stamp_margin(const struct stat& st) {
  return st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0 ? kCoarseMargin : kFineMargin;
}

/// Where the system hands over the records, a batch at a time: one buffer for every reading of
/// the thread, never zeroed, since a reading looks only at the bytes the system has just put
/// there. A fresh disk's first look at a folder then costs no allocation.
char* record_batch() {
  alignas(8) static thread_local char batch[kRecordBatch];
  return batch;
}

}  // namespace

void HostListing::read(const char* host_dir) {
  text_.clear();
  starts_.clear();
  names_.clear();
  shorts_made_ = false;
  int fd = ::open(host_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  char* const records = record_batch();
  for (;;) {
    ssize_t got = ::getdents64(fd, records, kRecordBatch);
    if (got <= 0)
      break;
    for (size_t at = 0; at < static_cast<size_t>(got);) {
      unsigned short length;
      std::memcpy(&length, records + at + offsetof(dirent64, d_reclen), sizeof length);
      const char* name = records + at + offsetof(dirent64, d_name);
      size_t room = static_cast<size_t>(got) - at - offsetof(dirent64, d_name);
      at += length == 0 ? static_cast<size_t>(got) : length;
      size_t size = strnlen(name, room);
      if (size == 0 || (size == 1 && name[0] == '.') ||
          (size == 2 && name[0] == '.' && name[1] == '.'))
        continue;
      starts_.push_back(text_.size());
      text_.insert(text_.end(), name, name + size);
      text_.push_back('\0');
    }
  }
  ::close(fd);
  for (size_t start : starts_) names_.emplace_back(text_.data() + start);
  std::sort(names_.begin(), names_.end());
}

FolderStamp folder_stamp(const struct stat& st) {
  return FolderStamp{changed_ns(st), stamp_margin(st)};
}

int64_t clock_now_ns() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return nanoseconds(now);
}

}  // namespace disk_parts
