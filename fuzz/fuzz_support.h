// What the fuzz targets share: a check that stops the run, a scratch folder, host files.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/common/fd_write.h"

namespace fuzz {

/// Stops the fuzzer with `what` when `ok` is false: libFuzzer keeps the input as a crash.
inline void check(bool ok, const char* what) {
  if (ok)
    return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

/// A folder of this process, made at the first call and removed when the process ends. In
/// memory where the machine has /dev/shm: the profile functions sync every file they write,
/// which on a disk costs more than everything else a run does.
inline const std::string& scratch_folder() {
  struct Folder {
    std::string path;
    Folder() {
      std::error_code ec;
      std::string pattern = std::filesystem::is_directory("/dev/shm", ec)
                                ? "/dev/shm/vantrel-fuzz-XXXXXX"
                                : "/tmp/vantrel-fuzz-XXXXXX";
      check(mkdtemp(pattern.data()) != nullptr, "cannot make a scratch folder");
      path = pattern;
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static Folder folder;
  return folder.path;
}

/// The bytes of a host file; empty when it cannot be read.
inline std::string file_bytes(const std::string& path) {
  std::string bytes;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return bytes;
  char chunk[16384];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    bytes.append(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  return bytes;
}

/// Makes the host file hold exactly `bytes` (a new file gets the permissions the umask leaves);
/// false when it cannot be written.
inline bool write_bytes(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return false;
  const bool written = fd_write::write_all(fd, bytes);
  return ::close(fd) == 0 && written;
}

/// The bytes as they reach a DOS text file: each line end stored as CR LF.
inline std::string dos_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += '\r';
    out += c;
  }
  return out;
}

}  // namespace fuzz
