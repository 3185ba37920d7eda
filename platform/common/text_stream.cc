// The run-time library's streams on a host file: DOS text mode, a 512-byte write buffer.
#include "platform/common/text_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace text_stream {

namespace {

constexpr char kCtrlZ = 0x1A;

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool pwrite_all(int fd, const char* data, size_t size, int64_t at) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, at);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data += n;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int open_flags(const StreamMode& mode) {
  int flags = O_CLOEXEC;
  flags |= mode.read && mode.write ? O_RDWR : mode.write ? O_WRONLY : O_RDONLY;
  if (mode.append)
    flags |= O_APPEND;
  if (mode.truncate)
    flags |= O_TRUNC;
  if (mode.create)
    flags |= O_CREAT;
  return flags;
}

}  // namespace

std::optional<StreamMode> parse_mode(const char* text) {
  if (text == nullptr)
    return std::nullopt;
  StreamMode mode;
  switch (text[0]) {
    case 'r':
      mode.read = true;
      break;
    case 'w':
      mode.write = mode.truncate = mode.create = true;
      break;
    case 'a':
      mode.write = mode.append = mode.create = true;
      break;
    default:
      return std::nullopt;
  }
  for (const char* c = text + 1; *c != '\0'; ++c) {
    if (*c == '+') {
      mode.read = mode.write = true;
    } else if (*c == 'b') {
      mode.binary = true;
    } else if (*c != 't') {
      return std::nullopt;
    }
  }
  return mode;
}

std::unique_ptr<dos::FILE> open(const std::string& host_path, const std::string& dos_path,
                                const StreamMode& mode) {
  int fd = ::open(host_path.c_str(), open_flags(mode), 0666);
  if (fd < 0)
    return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  auto stream = std::make_unique<dos::FILE>();
  stream->fd = fd;
  stream->mode = mode;
  stream->dos_path = dos_path;
  return stream;
}

int flush(dos::FILE& stream) {
  if (stream.pending.empty())
    return 0;
  bool ok;
  if (stream.mode.append) {
    ok = write_all(stream.fd, stream.pending.data(), stream.pending.size());
  } else {
    ok = pwrite_all(stream.fd, stream.pending.data(), stream.pending.size(), stream.pos);
    if (ok)
      stream.pos += static_cast<int64_t>(stream.pending.size());
  }
  stream.pending.clear();
  if (!ok)
    stream.failed = true;
  return ok ? 0 : -1;
}

int put(dos::FILE& stream, std::string_view text) {
  if (!stream.mode.write)
    return EOF;
  for (char c : text) {
    if (c == '\n' && !stream.mode.binary)
      stream.pending += '\r';
    stream.pending += c;
  }
  if (stream.pending.size() >= kBufferSize && flush(stream) != 0)
    return EOF;
  return 0;
}

char* get(dos::FILE& stream, char* buffer, int size) {
  if (buffer == nullptr || size <= 0 || !stream.mode.read)
    return nullptr;
  if (flush(stream) != 0)
    return nullptr;
  int stored = 0;
  char chunk[kBufferSize];
  bool line_done = false;
  while (!line_done && stored < size - 1 && !stream.at_end) {
    ssize_t n = ::pread(stream.fd, chunk, sizeof chunk, stream.pos);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      stream.at_end = true;
      break;
    }
    ssize_t used = 0;
    while (used < n && stored < size - 1) {
      char c = chunk[used];
      if (!stream.mode.binary && c == kCtrlZ) {
        stream.at_end = true;
        break;
      }
      ++used;
      if (!stream.mode.binary && c == '\r')
        continue;
      buffer[stored++] = c;
      if (c == '\n') {
        line_done = true;
        break;
      }
    }
    stream.pos += used;
  }
  buffer[stored] = '\0';
  if (stored == 0 && size > 1)
    return nullptr;
  return buffer;
}

int seek(dos::FILE& stream, long offset, int origin) {
  if (flush(stream) != 0)
    return -1;
  int64_t base;
  if (origin == SEEK_SET) {
    base = 0;
  } else if (origin == SEEK_CUR) {
    base = stream.pos;
  } else if (origin == SEEK_END) {
    struct stat st;
    if (::fstat(stream.fd, &st) != 0)
      return -1;
    base = st.st_size;
  } else {
    return -1;
  }
  int64_t target = base + offset;
  if (target < 0)
    return -1;
  stream.pos = target;
  stream.at_end = false;
  return 0;
}

int close(dos::FILE& stream) {
  int result = flush(stream);
  if (stream.fd >= 0 && ::close(stream.fd) != 0)
    result = -1;
  stream.fd = -1;
  return result;
}

}  // namespace text_stream
