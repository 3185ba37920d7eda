// Message routing and the log file: the one record a user has after a power failure.
#include "log/log_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/program.h"
#include "log/log_view.h"
#include "log/messages.h"
#include "platform/dos.h"

namespace {

constexpr const char* kAppendUpdate = "a+";
constexpr int kPieceSize = kTextSize;  ///< one replayed piece: 131 characters and a terminator
constexpr int kRouteSize = 1024;       ///< log_message hands on its text in pieces of this less 1

/// Writes a message straight to the disk while the file is closed (after stop_monitor, or after
/// a flush that could not reopen it): open, write, close. The state stays closed, so the flush that follows still reopens the file as
/// before, and a program that ends without another flush has lost nothing.
void write_through(const char* text) {
  dos::FILE* stream = dos::fopen(kLogFileName, kAppendUpdate);
  if (stream == nullptr)
    return;
  dos::fputs(text, stream);
  dos::fclose(stream);
}

/// The length of a replayed piece whose strlen ends neither after a line end nor after 131
/// characters: the last piece of the file, or one holding a NUL byte. Its NUL bytes become
/// blanks. `piece` was all zero before fgets filled it, so the first line end is the one read.
/// Without one, a piece that more pieces follow was filled to its 131 characters; only in the
/// last piece do the read bytes end at the last non-zero byte. Without this a NUL byte in the
/// file would hide the rest of its piece, line end included, from the view.
size_t show_nul_bytes(char* piece, bool last) {
  const size_t read_part = kPieceSize - 1;
  const void* line_end = std::memchr(piece, '\n', read_part);
  size_t end = line_end != nullptr ? static_cast<const char*>(line_end) - piece + 1 : read_part;
  if (line_end == nullptr && last) {
    while (end > 0 && piece[end - 1] == '\0') --end;
  }
  for (size_t i = 0; i < end; ++i) {
    if (piece[i] == '\0')
      piece[i] = ' ';
  }
  return end;
}

constexpr size_t kWord = 8;

/// One piece of the file in its 132-byte buffer. The buffer is zeroed once, and after each
/// piece only the bytes that piece used: fgets writes nothing past its terminator, so every
/// piece still finds the rest of its buffer zero. Zeroing all 132 bytes for each piece cost the
/// replay of a large file more than its reading; the used bytes are zeroed in whole words,
/// which the buffer has room for beyond the 132 that fgets is given.
struct Piece {
  char text[kPieceSize + kWord] = {};
  bool read = false;

  void read_from(dos::FILE* stream) { read = dos::fgets(text, kPieceSize, stream) != nullptr; }
  /// `last`: no piece follows this one.
  void hand_to_view(bool last) {
    size_t length = std::strlen(text);
    if (length < kPieceSize - 1 && (length == 0 || text[length - 1] != '\n'))
      length = show_nul_bytes(text, last);
    view_append_piece(text, length);
    // length <= 131, so the last word ends before kPieceSize + kWord.
    for (size_t i = 0; i < length; i += kWord) std::memset(text + i, 0, kWord);
  }
};

/// Reads the next piece before handing on the one read before it. The view touches neither the
/// file nor the stream, so the order of what it sees is the file's; but the processor has
/// finished storing a piece by the time it is looked at, where reading it right after fgets wrote
/// it stalls each piece.
void replay(dos::FILE* stream) {
  Piece pieces[2];
  Piece* ready = &pieces[0];
  Piece* next = &pieces[1];
  ready->read_from(stream);
  while (ready->read) {
    next->read_from(stream);
    ready->hand_to_view(!next->read);
    std::swap(ready, next);
  }
}

/// The routing buffer of log_message: text gathers here and goes to log_line when it is full
/// or the message is done.
struct Router {
  char text[kRouteSize];
  int used = 0;

  void put(char c) {
    text[used++] = c;
    if (used == kRouteSize - 1)
      hand_on();
  }
  void put(const char* s) {
    while (*s != '\0') put(*s++);
  }
  void hand_on() {
    if (used == 0)
      return;
    text[used] = '\0';
    log_line(text);
    used = 0;
  }
};

}  // namespace

void log_line(const char* text) {
  if (text == nullptr)
    return;
  view_append(text);
  LogFile& file = state().log_file;
  if (file.state == LogFile::State::Open) {
    dos::fputs(text, file.stream);
  } else if (file.state == LogFile::State::Closed && text[0] != '\0') {
    write_through(text);
  }
}

int16_t flush_log() {
  LogFile& file = state().log_file;
  if (file.state == LogFile::State::None)
    return 0;
  if (file.state == LogFile::State::Open)
    dos::fclose(file.stream);
  file.stream = dos::fopen(kLogFileName, kAppendUpdate);
  // A file that cannot be had for a moment (made read-only, a folder in its place) is tried
  // again with each message and at every flush, as after the stop: a passing fault must not
  // cost every later message.
  file.state = file.stream != nullptr ? LogFile::State::Open : LogFile::State::Closed;
  return 0;
}

int16_t open_log() {
  LogFile& file = state().log_file;
  dos::FILE* stream = dos::fopen(kLogFileName, kAppendUpdate);
  if (stream == nullptr) {
    std::snprintf(program().error_text, sizeof program().error_text, message::kLogStartError,
                  kLogFileName);
    file.stream = nullptr;
    file.state = LogFile::State::None;
    return -1;
  }
  file.stream = stream;
  file.state = LogFile::State::Open;
  dos::fseek(stream, 0, SEEK_SET);
  replay(stream);
  return 0;
}

void log_message(const char* format, ...) {
  static Router router;  // one message at a time: the monitor logs from one thread only
  if (format == nullptr)
    return;
  va_list args;
  va_start(args, format);
  for (const char* f = format; *f != '\0'; ++f) {
    if (*f != '%') {
      router.put(*f);
      continue;
    }
    const char conversion = f[1];
    if (conversion == 's') {
      const char* arg = va_arg(args, const char*);
      router.put(arg != nullptr ? arg : "(null)");
      ++f;
    } else if (conversion == 'd') {
      char number[16];
      std::snprintf(number, sizeof number, "%d", va_arg(args, int));
      router.put(number);
      ++f;
    } else if (conversion == '%') {
      router.put('%');
      ++f;
    } else {
      router.put('%');  // the next character, if any, follows as it stands
    }
  }
  va_end(args);
  router.hand_on();
}
