// The run-time library's streams on a host file: DOS text mode, a 512-byte write buffer and a
// read buffer.
#include "platform/common/text_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/common/fd_write.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace text_stream {

namespace {

constexpr char kCtrlZ = 0x1A;

bool pwrite_all(int fd, const char* data, size_t size, int64_t at) {
  while (size > 0) {
    const size_t ask = fd_write::room_for(fd, size);
    if (ask == 0) {
      errno = ENOSPC;
      return false;
    }
    ssize_t n = ::pwrite(fd, data, ask, at);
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

/// Appends all of `bytes`, or nothing: where the system took only part before it refused (a
/// full disk, a file-size limit), that part is cut off again, so that the file never ends in a
/// torn message. On failure errno tells why.
bool append_whole(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t ask = fd_write::room_for(fd, bytes.size() - done);
    ssize_t n = ask > 0 ? ::write(fd, bytes.data() + done, ask) : 0;
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      int error = n < 0 ? errno : ENOSPC;
      // In append mode the offset is the end of what was just written.
      off_t end = done > 0 ? ::lseek(fd, 0, SEEK_CUR) : -1;
      if (end >= static_cast<off_t>(done)) [[maybe_unused]]
        int cut = ::ftruncate(fd, end - static_cast<off_t>(done));
      errno = error;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void drop_read_buffer(dos::FILE& stream) {
  stream.buffer_filled = 0;
  stream.buffer_ends_at_ctrl_z = false;
}

/// Whether `pos` is where the buffered bytes were cut at a Ctrl-Z; the end is then reached.
bool ctrl_z_reached(dos::FILE& stream) {
  const int64_t buffer_end = stream.buffer_at + static_cast<int64_t>(stream.buffer_filled);
  if (stream.buffer_ends_at_ctrl_z && stream.pos == buffer_end)
    stream.at_end = true;
  return stream.at_end;
}

/// Reads up to `size` bytes of the file at `pos`; the number read, or 0 or less at the end of
/// the file or on an error, when the end is reached.
ssize_t read_at_pos(dos::FILE& stream, char* out, size_t size) {
  ssize_t n;
  do {
    n = ::pread(stream.fd, out, size, stream.pos);
  } while (n < 0 && errno == EINTR);
  if (n <= 0)
    stream.at_end = true;
  return n;
}

/// fill's reading of the file, kept out of line: a line of a large file is nearly always in the
/// buffer already, and with the read inlined every line paid for the registers it needs.
[[gnu::noinline]] bool refill(dos::FILE& stream) {
  if (ctrl_z_reached(stream))
    return false;
  drop_read_buffer(stream);
  if (!stream.read_buffer)
    stream.read_buffer = std::make_unique_for_overwrite<char[]>(kReadBufferSize);
  const ssize_t n = read_at_pos(stream, stream.read_buffer.get(), kReadBufferSize);
  if (n <= 0)
    return false;
  stream.buffer_at = stream.pos;
  stream.buffer_filled = static_cast<size_t>(n);
  if (!stream.mode.binary) {
    const void* ctrl_z = std::memchr(stream.read_buffer.get(), kCtrlZ, stream.buffer_filled);
    if (ctrl_z != nullptr) {
      stream.buffer_filled =
          static_cast<size_t>(static_cast<const char*>(ctrl_z) - stream.read_buffer.get());
      stream.buffer_ends_at_ctrl_z = true;
    }
  }
  if (stream.buffer_filled == 0) {
    stream.at_end = true;
    return false;
  }
  return true;
}

/// Whether the read buffer holds the byte at `pos`.
inline bool buffered(const dos::FILE& stream) {
  const int64_t buffer_end = stream.buffer_at + static_cast<int64_t>(stream.buffer_filled);
  return stream.buffer_filled > 0 && stream.pos >= stream.buffer_at && stream.pos < buffer_end;
}

/// Makes the byte at `pos` buffered; false at the end of the text (the end of the file, a
/// Ctrl-Z or a read error), which is then remembered until a seek.
inline bool fill(dos::FILE& stream) {
  if (stream.at_end)
    return false;
  return buffered(stream) || refill(stream);
}

#if defined(__SSE2__)
/// Copies fewer than 16 bytes with a few overlapping stores, none outside out[0, size).
void copy_short(char* out, const char* text, size_t size) {
  if (size >= 8) {
    std::memcpy(out, text, 8);
    std::memcpy(out + size - 8, text + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(out, text, 4);
    std::memcpy(out + size - 4, text + size - 4, 4);
  } else {
    for (size_t i = 0; i < size; ++i) out[i] = text[i];
  }
}
#endif

/// Copies text[0, size) to `out` up to its first LF or CR; the number of bytes copied. Sixteen
/// bytes a step where the processor has the instructions for it: replaying a large log file
/// spends most of its time here, and calls to memchr and memcpy for each line and each CR cost
/// more than the copy. Nothing past the bytes copied is written: a caller's buffer beyond the
/// text keeps what it held.
size_t copy_to_line_break(const char* text, size_t size, char* out) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) {
      const size_t k = static_cast<size_t>(std::countr_zero(mask));
      copy_short(out + i, text + i, k);
      return i + k;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
  }
#endif
  for (; i < size && text[i] != '\n' && text[i] != '\r'; ++i) out[i] = text[i];
  return i;
}

/// The bytes text[i, size) without their CRs go to out from out[stored] on; the new count
/// stored. Byte by byte, so `out` may be `text` itself when stored <= i.
size_t drop_cr_bytewise(const char* text, size_t i, size_t size, char* out, size_t stored) {
  for (; i < size; ++i) {
    if (text[i] != '\r')
      out[stored++] = text[i];
  }
  return stored;
}

/// Copies text[0, size) to `out` without its CRs; the number of bytes stored. Sixteen bytes a
/// step where the processor has the instructions for it: a log has a CR on every line, and a
/// call to memchr and memcpy for each one cost more than the copy. Nothing is written past
/// out[size - 1].
size_t copy_without_cr(const char* text, size_t size, char* out) {
  size_t i = 0;
  size_t stored = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  while (i + 16 <= size) {
    // stored <= i, so the 16 bytes stored fit where the 16 read came from.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + stored), bytes);
    if (mask == 0) {
      i += 16;
      stored += 16;
      continue;
    }
    const size_t k = static_cast<size_t>(std::countr_zero(mask));
    stored += k;
    i += k + 1;
  }
#endif
  return drop_cr_bytewise(text, i, size, out, stored);
}

#if defined(__SSE2__)
/// For each lane k of a 16-byte step, the mask of the lanes from k on: a CR's lane and those
/// above it, which move down one place when the CR is dropped.
struct LanesFrom {
  alignas(16) unsigned char mask[16][16];
};
constexpr LanesFrom lanes_from() {
  LanesFrom lanes{};
  for (int k = 0; k < 16; ++k)
    for (int j = 0; j < 16; ++j) lanes.mask[k][j] = j >= k ? 0xFF : 0;
  return lanes;
}
constexpr LanesFrom kLanesFrom = lanes_from();

/// `bytes` without its lane `k`: the lanes above it move down one place, and the top lane is
/// left over.
__m128i without_lane(__m128i bytes, unsigned k) {
  const __m128i from_k = _mm_load_si128(reinterpret_cast<const __m128i*>(kLanesFrom.mask[k]));
  return _mm_or_si128(_mm_andnot_si128(from_k, bytes),
                      _mm_and_si128(from_k, _mm_srli_si128(bytes, 1)));
}

/// Stores `bytes`, the 16 bytes of a step whose CRs are marked in `mask`, at `out` without
/// those CRs; the number of bytes kept. The CRs go one by one inside the register, lowest first
/// (a log has one on nearly every line, and two or three where lines are empty); each moves the
/// marks of those above it down one place. The top lanes left over are stored too, within the
/// 16 bytes, and the next store overwrites them.
size_t store_without_cr(__m128i bytes, unsigned mask, char* out) {
  size_t kept = 16;
  for (; mask != 0; mask = (mask & (mask - 1)) >> 1) {
    bytes = without_lane(bytes, static_cast<unsigned>(std::countr_zero(mask)));
    --kept;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  return kept;
}
#endif

/// Drops the CRs of text[0, size) where they stand; the number of bytes left. As
/// copy_without_cr, but reading and writing the same bytes: nothing is stored ahead of what
/// has been read, so a byte is never overwritten before it is taken.
size_t drop_cr_in_place(char* text, size_t size) {
  size_t i = 0;
  size_t stored = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  // 32 bytes a step, which often hold no CR at all; stored <= i throughout, so every store
  // lies where bytes already read stood (the same bytes again until the first CR).
  for (; i + 32 <= size; i += 32) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 16));
    const unsigned low_mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, cr)));
    const unsigned high_mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, cr)));
    if ((low_mask | high_mask) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(text + stored), low);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(text + stored + 16), high);
      stored += 32;
      continue;
    }
    stored += store_without_cr(low, low_mask, text + stored);
    stored += store_without_cr(high, high_mask, text + stored);
  }
#endif
  return drop_cr_bytewise(text, i, size, text, stored);
}

/// Reads the file at `pos` straight into out[0, size), past the read buffer, for a request
/// too large to gain from it; the text's bytes stored (CRs dropped, cut at a Ctrl-Z), 0 at
/// the end. At most kDirectStep bytes of the file are read, so that the Ctrl-Z search and the
/// CR drop find them still in the processor's cache; the caller asks again for the rest. Only
/// called when the read buffer does not hold `pos`.
size_t read_direct(dos::FILE& stream, char* out, size_t size) {
  if (ctrl_z_reached(stream))
    return 0;
  const ssize_t n = read_at_pos(stream, out, std::min(size, kDirectStep));
  if (n <= 0)
    return 0;
  size_t taken = static_cast<size_t>(n);
  if (stream.mode.binary) {
    stream.pos += static_cast<int64_t>(taken);
    return taken;
  }
  const void* ctrl_z = std::memchr(out, kCtrlZ, taken);
  if (ctrl_z != nullptr) {
    taken = static_cast<size_t>(static_cast<const char*>(ctrl_z) - out);
    stream.at_end = true;
  }
  stream.pos += static_cast<int64_t>(taken);
  return drop_cr_in_place(out, taken);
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
  int fd = ::open(host_path.c_str(), open_flags(mode), kNewFileMode);
  if (fd < 0)
    return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  auto stream = std::make_unique<dos::FILE>();
  stream->fd = fd;
  stream->mode = mode;
  stream->dos_path = dos_path;
  stream->host_path = host_path;
  return stream;
}

int flush(dos::FILE& stream) {
  if (stream.pending.empty())
    return 0;
  bool ok;
  if (stream.mode.append) {
    ok = append_whole(stream.fd, stream.pending);
  } else {
    ok = pwrite_all(stream.fd, stream.pending.data(), stream.pending.size(), stream.pos);
    if (ok)
      stream.pos += static_cast<int64_t>(stream.pending.size());
    // The bytes written may be buffered ones; even a failed write may have changed some.
    drop_read_buffer(stream);
  }
  stream.wrote = true;
  stream.write_error = ok ? 0 : errno;
  stream.pending.clear();
  if (ok)
    stream.unsynced = true;
  else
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
  if (!stream.pending.empty() && flush(stream) != 0)
    return nullptr;
  const size_t room = static_cast<size_t>(size) - 1;
  size_t stored = 0;
  bool line_done = false;
  while (!line_done && stored < room && fill(stream)) {
    const char* from = stream.read_buffer.get() + (stream.pos - stream.buffer_at);
    const size_t available =
        static_cast<size_t>(stream.buffer_at + stream.buffer_filled - stream.pos);
    const size_t span = std::min(available, room - stored);
    size_t used = copy_to_line_break(from, span, buffer + stored);
    stored += used;
    if (used < span) {
      char c = from[used++];
      // Most lines end in CR LF: take the pair in one step.
      if (c == '\r' && !stream.mode.binary && used < span && from[used] == '\n')
        c = from[used++];
      if (c == '\n' || stream.mode.binary)
        buffer[stored++] = c;
      line_done = c == '\n';
    }
    stream.pos += static_cast<int64_t>(used);
  }
  buffer[stored] = '\0';
  if (stored == 0 && size > 1)
    return nullptr;
  return buffer;
}

size_t read(dos::FILE& stream, char* buffer, size_t size) {
  if (buffer == nullptr || !stream.mode.read)
    return 0;
  if (!stream.pending.empty() && flush(stream) != 0)
    return 0;
  size_t stored = 0;
  while (stored < size && !stream.at_end) {
    // A large request with nothing of it buffered is read into the caller's buffer: a
    // replay of a large file spent a third of its time copying out of the read buffer.
    if (size - stored >= kReadBufferSize && !buffered(stream)) {
      stored += read_direct(stream, buffer + stored, size - stored);
      continue;
    }
    if (!fill(stream))
      break;
    const char* from = stream.read_buffer.get() + (stream.pos - stream.buffer_at);
    const size_t available =
        static_cast<size_t>(stream.buffer_at + stream.buffer_filled - stream.pos);
    const size_t span = std::min(available, size - stored);
    // A CR is dropped wherever it stands, as get drops it: before a LF and on its own.
    if (stream.mode.binary) {
      std::memcpy(buffer + stored, from, span);
      stored += span;
    } else {
      stored += copy_without_cr(from, span, buffer + stored);
    }
    stream.pos += static_cast<int64_t>(span);
  }
  return stored;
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
  drop_read_buffer(stream);
  return 0;
}

int close(dos::FILE& stream, bool sync) {
  int result = flush(stream);
  if (sync && stream.unsynced && stream.fd >= 0) {
    stream.unsynced = false;
    if (::fdatasync(stream.fd) != 0) {
      stream.wrote = true;
      stream.write_error = errno;
      result = -1;
    }
  }
  if (stream.fd >= 0 && ::close(stream.fd) != 0)
    result = -1;
  stream.fd = -1;
  return result;
}

}  // namespace text_stream
