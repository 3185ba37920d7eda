// Message routing and the log file: the one record a user has after a power failure.
#include "log/log_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <memory>
#include <vector>

#include "core/line_ends.h"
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

constexpr size_t kBlockSize = 1024 * 1024;  ///< the replay reads the file this much at a time
/// The replay's first read: a log that fits needs no larger block (most logs, and the empty one
/// of a new folder, are this small).
constexpr size_t kFirstBlockSize = 64 * 1024;
constexpr size_t kPieceRead = kPieceSize - 1;
constexpr uint64_t kRingLines = kRingSize / kSlotSize;

/// Hands on a piece with NUL bytes, or one without a line end, through a terminated copy: its
/// NUL bytes become blanks, and in the last piece of the file, when it has no line end, the NUL
/// bytes it ends with are left out (a reader of the file in pieces cannot tell them from the
/// unused rest of its buffer).
void hand_on_copy(const char* text, size_t length, bool last) {
  char piece[kPieceSize];
  std::memcpy(piece, text, length);
  if (last && (length == 0 || piece[length - 1] != '\n')) {
    while (length > 0 && piece[length - 1] == '\0') --length;
  }
  for (size_t i = 0; i < length; ++i) {
    if (piece[i] == '\0')
      piece[i] = ' ';
  }
  piece[length] = '\0';
  view_append_piece(piece, length);
}

void find_line_ends(const char* block, size_t filled, std::vector<uint32_t>& line_ends) {
  for_each_line_end(block, filled,
                    [&](size_t at) { line_ends.push_back(static_cast<uint32_t>(at)); });
}

/// The end of the block's lines that more than 500 later lines of the block follow (just after
/// the line end 502nd from the end: the block's last line may wait for the next block); 0 when
/// there are not that many.
size_t pushed_out_part(const char* block, size_t filled) {
  const size_t end = nth_last_line_end(block, filled, kRingLines + 2);
  return end == filled ? 0 : end + 1;
}

/// The first lines of a block that the view counts without their texts at once: those that more
/// than 500 later lines of the block push out of the ring, when each is one piece without NUL
/// bytes and the view is unseen. Returns where the block's pieces go on, 0 when the view took
/// none.
size_t pass_pushed_out_lines(const char* block, size_t filled) {
  const size_t part = pushed_out_part(block, filled);
  if (part == 0)
    return 0;
  const size_t lines = count_short_lines(block, part, kPieceRead);
  if (lines == 0 || view_pass_lines(lines, view_lines_unseen()) != lines)
    return 0;
  return part;
}

/// The lines of a block that the view counts without their texts, gathered so that it moves
/// for all of them at once.
struct PassedLines {
  bool unseen = false;   ///< view_lines_unseen() at the block's start
  bool passing = false;  ///< the view took the last line so
  size_t waiting = 0;    ///< lines taken so since the view was last told

  /// True when the view takes this line without its text.
  bool take() {
    if (passing) {
      ++waiting;
      return true;
    }
    passing = view_pass_lines(1, unseen) == 1;
    return passing;
  }
  /// Tells the view of the lines taken, before anything else reaches it.
  void hand_on() {
    view_pass_lines(waiting, unseen);
    waiting = 0;
    passing = false;
  }
};

/// One block of the text in the view's pieces: up to 131 characters, through the first line
/// end. The line ends are found first, at memory speed; a line that more than 500 later lines of
/// the same block push out of the ring is only counted while the view is unseen. Returns where
/// the pieces stop: all of the block at the end of the text, otherwise before a piece that may
/// be the last one or may go on in the next block. When the view took the lines pushed out and
/// no more than `keep_at_most` bytes follow them, those bytes wait for the next block: their
/// lines are pushed out by the next block's lines in their turn, so they need not be stored.
size_t hand_on_block(const char* block, size_t filled, bool at_end, size_t keep_at_most,
                     std::vector<uint32_t>& line_ends) {
  const bool unseen = view_lines_unseen();
  // The lines counted at once were found to hold no NUL byte as they were counted.
  size_t at = unseen ? pass_pushed_out_lines(block, filled) : 0;
  if (at != 0 && !at_end && filled - at <= keep_at_most)
    return at;
  const bool has_nul = std::memchr(block + at, '\0', filled - at) != nullptr;
  PassedLines passed;
  passed.unseen = !has_nul && unseen;
  line_ends.clear();
  find_line_ends(block + at, filled - at, line_ends);
  for (uint32_t& end : line_ends) end += static_cast<uint32_t>(at);
  size_t next_end = 0;  // the first entry of line_ends at or after `at`
  while (at < filled) {
    const bool ends_line = next_end < line_ends.size() && line_ends[next_end] - at < kPieceRead;
    const size_t length = ends_line ? line_ends[next_end] - at + 1
                                    : std::min(kPieceRead, filled - at);
    const bool last = at + length == filled;
    if (last && !at_end)
      break;
    // The block's last line may be kept back for the next block: it is not counted.
    const bool pushed_out = ends_line && line_ends.size() - next_end - 1 > kRingLines;
    if (!(pushed_out && passed.unseen && passed.take())) {
      passed.hand_on();
      if (ends_line && !has_nul)
        view_append_piece(block + at, length);
      else
        hand_on_copy(block + at, length, last);
    }
    if (ends_line)
      ++next_end;
    at += length;
  }
  passed.hand_on();
  return at;
}

/// Replays the file into the view in its pieces, in blocks that the file is read in at once;
/// the part of a block whose pieces wait for more of the file moves to the block's start.
void replay(dos::FILE* stream) {
  // Not zeroed: only the bytes read are looked at.
  std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kFirstBlockSize);
  size_t size = kFirstBlockSize;
  std::vector<uint32_t> line_ends;
  size_t kept = 0;
  bool at_end = false;
  while (!at_end) {
    const size_t asked = size - kept;
    const size_t got =
        static_cast<size_t>(dos::fread(block.get() + kept, static_cast<int>(asked), stream));
    at_end = got == 0;
    const size_t filled = kept + got;
    // What waits for the next block leaves at least three quarters of it to be read.
    const size_t used = hand_on_block(block.get(), filled, at_end, size / 4, line_ends);
    kept = filled - used;
    if (got == asked && size < kBlockSize) {
      // More of the file is to come: the rest is read in full blocks.
      std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(kBlockSize);
      std::memcpy(larger.get(), block.get() + used, kept);
      block = std::move(larger);
      size = kBlockSize;
    } else {
      std::memmove(block.get(), block.get() + used, kept);
    }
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
