// The run-time library's streams on a host file: DOS text mode, a 512-byte write buffer and a
// read buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos.h"

struct StreamMode {
  bool read = false;
  bool write = false;
  bool append = false;    ///< every write at the physical end
  bool truncate = false;  ///< "w": the file starts empty
  bool create = false;    ///< made when missing
  bool binary = false;    ///< "b": no CR LF and no Ctrl-Z
};

namespace dos {

/// A stream. Reading and writing keep separate positions in append mode: a write never moves
/// the read position, so a file can be read and appended to without seeking in between.
///
/// The read buffer holds the file's bytes [buffer_at, buffer_at + buffer_filled), cut before
/// the first Ctrl-Z; `pos` lies inside it, at its end or (after a large read that bypassed it)
/// beyond it, when the next read refills it. A write at the physical end leaves
/// those bytes as they are, so an append keeps the buffer; a write at `pos` or a seek drops it.
struct FILE {
  int fd = -1;
  StreamMode mode;
  std::string dos_path;
  std::string host_path;
  bool unsynced = false;  ///< bytes written since the last sync
  bool wrote = false;     ///< a write was tried since write_error was last taken
  int write_error = 0;    ///< the errno of that write's failure, 0 when it worked
  int64_t pos = 0;        ///< the next byte read (and, out of append mode, written)
  std::string pending;    ///< written text not yet on the disk, already in the file's form
  bool at_end = false;    ///< a Ctrl-Z or the end was reached; a seek clears it
  bool failed = false;
  std::unique_ptr<char[]> read_buffer;  ///< made at the first read
  int64_t buffer_at = 0;                ///< the file offset of read_buffer[0]
  size_t buffer_filled = 0;             ///< 0: nothing buffered
  bool buffer_ends_at_ctrl_z = false;   ///< the byte after the buffered ones is a Ctrl-Z
};

}  // namespace dos

namespace text_stream {

constexpr size_t kBufferSize = 512;
/// Reads fetch this much of the file at a time, so that a line costs no call to the system; a
/// read of at least this much that finds nothing of it buffered goes past the buffer.
constexpr size_t kReadBufferSize = 32 * 1024;
/// A large read takes the file this much at a time: less than a core's own cache, so that the
/// bytes the system has just copied are still there when their CRs are dropped.
constexpr size_t kDirectStep = 256 * 1024;

/// "r", "w", "a", each optionally with '+' and 'b' or 't'; null for anything else.
std::optional<StreamMode> parse_mode(const char* mode);
/// A file that a stream creates gets this mode (less the umask): its owner writes it, the
/// owner's group may read it, nobody else. A log holds the titles of other programs' windows.
constexpr unsigned kNewFileMode = 0640;

/// Opens the host file; null when it cannot be opened in that mode or is a folder (errno then
/// tells why, EISDIR for a folder).
std::unique_ptr<dos::FILE> open(const std::string& host_path, const std::string& dos_path,
                                const StreamMode& mode);
/// 0, or -1 (EOF) when the stream cannot write or the disk refused the bytes.
int put(dos::FILE& stream, std::string_view text);
/// As fgets: up to size - 1 characters, through the first line end; null at the end.
char* get(dos::FILE& stream, char* buffer, int size);
/// Up to `size` characters of the text as fgets reads them (in text mode without their CRs),
/// across line ends; the number stored, 0 at the end.
size_t read(dos::FILE& stream, char* buffer, size_t size);
/// `origin` is SEEK_SET, SEEK_CUR or SEEK_END; the offset counts bytes of the file.
int seek(dos::FILE& stream, long offset, int origin);
/// Writes what is pending; -1 when it could not be written. An append is written whole or not
/// at all: when the system takes only part of it (a full disk), that part is taken back.
int flush(dos::FILE& stream);
/// Flushes and closes the file; -1 when the flush or the close failed. With `sync`, data
/// written through the stream reaches the disk (fdatasync) before the file is closed.
int close(dos::FILE& stream, bool sync = false);

}  // namespace text_stream
