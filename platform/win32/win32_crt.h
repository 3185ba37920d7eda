// The few POSIX calls of the shared platform code and the parts, over the Windows C run-time
// library; the Windows build includes this ahead of every source of those targets.
//
// Files are opened in binary mode and not inherited (the shared code's O_CLOEXEC stands for
// both): the text streams write their own CR LF, and the run-time library's text mode would
// double them. A drive's root is given as "C:/." so that the disk's folder of a drive never
// ends in a bare "C:", which Windows reads as the drive's current directory.
#pragma once

#ifdef __cplusplus

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#ifndef O_CLOEXEC
#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)
#endif

#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0
#endif

struct win32_crt_stat {
  _dev_t st_dev = 0;
  _ino_t st_ino = 0;
  unsigned short st_mode = 0;
  short st_nlink = 0;
  int64_t st_size = 0;
  std::time_t st_atime = 0, st_mtime = 0, st_ctime = 0;
  struct timespec st_mtim = {}, st_ctim = {};
};

inline int win32_crt_filled(int result, const struct _stat64& from, struct win32_crt_stat* to) {
  if (result != 0)
    return result;
  to->st_dev = from.st_dev;
  to->st_ino = from.st_ino;
  to->st_mode = from.st_mode;
  to->st_nlink = from.st_nlink;
  to->st_size = from.st_size;
  to->st_atime = static_cast<std::time_t>(from.st_atime);
  to->st_mtime = static_cast<std::time_t>(from.st_mtime);
  to->st_ctime = static_cast<std::time_t>(from.st_ctime);
  to->st_mtim = {static_cast<std::time_t>(from.st_mtime), 0};
  to->st_ctim = {static_cast<std::time_t>(from.st_ctime), 0};
  return 0;
}

inline int win32_crt_stat(const char* path, struct win32_crt_stat* out) {
  struct _stat64 st;
  return win32_crt_filled(_stat64(path, &st), st, out);
}

inline int win32_crt_fstat(int fd, struct win32_crt_stat* out) {
  struct _stat64 st;
  return win32_crt_filled(_fstat64(fd, &st), st, out);
}

#define stat win32_crt_stat
#define lstat win32_crt_stat
#define fstat win32_crt_fstat

inline int fchmod(int, unsigned) {
  return 0;
}

inline int fdatasync(int fd) {
  return _commit(fd);
}

namespace win32_crt {

/// Replaces the file `to` when it exists, as rename does on POSIX systems.
int replace_rename(const char* from, const char* to);

}  // namespace win32_crt

inline char* realpath(const char* path, char* resolved) {
  if (path == nullptr || resolved != nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  char* full = _fullpath(nullptr, path, 0);
  if (full == nullptr)
    return nullptr;
  for (char* c = full; *c; ++c) {
    if (*c == '\\')
      *c = '/';
  }
  size_t n = std::strlen(full);
  if (n == 3 && full[1] == ':' && full[2] == '/') {
    char* root = static_cast<char*>(std::malloc(5));
    if (root == nullptr) {
      std::free(full);
      return nullptr;
    }
    std::memcpy(root, full, 3);
    root[3] = '.';
    root[4] = '\0';
    std::free(full);
    return root;
  }
  while (n > 3 && full[n - 1] == '/') full[--n] = '\0';
  return full;
}

inline int mkdir(const char* path, int /*mode*/) {
  return _mkdir(path);
}

inline int fsync(int fd) {
  return _commit(fd);
}

inline std::tm* localtime_r(const std::time_t* when, std::tm* out) {
  return localtime_s(out, when) == 0 ? out : nullptr;
}

inline ssize_t pread(int fd, void* buffer, size_t size, int64_t at) {
  if (_lseeki64(fd, at, SEEK_SET) < 0)
    return -1;
  return _read(fd, buffer, static_cast<unsigned>(size));
}

inline ssize_t pwrite(int fd, const void* data, size_t size, int64_t at) {
  if (_lseeki64(fd, at, SEEK_SET) < 0)
    return -1;
  return _write(fd, data, static_cast<unsigned>(size));
}

inline const char* strchrnul(const char* text, int c) {
  while (*text && *text != static_cast<char>(c)) ++text;
  return text;
}
inline char* strchrnul(char* text, int c) {
  while (*text && *text != static_cast<char>(c)) ++text;
  return text;
}

#define rename win32_crt::replace_rename

#endif  // __cplusplus
