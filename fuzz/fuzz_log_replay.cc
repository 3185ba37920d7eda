// The replay of any VANTREL.LOG at start, then a few messages logged and flushed, against a
// small model: the view's ring holds the last 500 completed lines of the text, each its first
// 100 characters padded with blanks, the unfinished line its first 100 characters; the file
// ends up as its old bytes followed by every logged text with CR LF line ends.
//
// The text of the file, as the replay shows it: the bytes up to the first Ctrl-Z, every CR
// dropped, every NUL byte a blank, except the NUL bytes at the very end of a file whose last
// line is unfinished, which the replay cannot tell from the end of what it read.
//
// The monitor runs without its window here: drawing is the view's concern, tested on its own,
// and a full ring repainted for every input kept this target at about a hundred inputs a
// second.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/program.h"
#include "fuzz/fuzz_support.h"
#include "log/log_file.h"
#include "log/log_view.h"
#include "platform/dos.h"
#include "platform/sim/sim_pc.h"

namespace {

constexpr size_t kPiece = 131;

/// The file's bytes as the replay hands them to the view. Whole runs between the bytes that
/// matter are copied at once: the model costs less than the replay it checks.
std::string replayed_text(const std::string& bytes) {
  const size_t ctrl_z = bytes.find('\x1A');
  const size_t used = ctrl_z == std::string::npos ? bytes.size() : ctrl_z;
  std::string text;
  text.reserve(used);
  for (size_t at = 0; at < used;) {
    size_t cr = bytes.find('\r', at);
    if (cr == std::string::npos || cr > used)
      cr = used;
    text.append(bytes, at, cr - at);
    at = cr + 1;
  }
  // The last piece: from the last line start, in steps of 131 characters.
  size_t line_start = text.rfind('\n');
  line_start = line_start == std::string::npos ? 0 : line_start + 1;
  if (line_start < text.size()) {
    size_t last_piece = line_start + (text.size() - line_start - 1) / kPiece * kPiece;
    size_t end = text.size();
    while (end > last_piece && text[end - 1] == '\0') --end;
    text.resize(end);
  }
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

/// The view's model: completed lines (the last 500, oldest first from `first`, in slots that
/// are reused as the view's ring is) and the unfinished one.
struct ViewModel {
  std::vector<std::string> lines = std::vector<std::string>(500);
  size_t first = 0;
  size_t count = 0;
  std::string pending;
  uint64_t completed = 0;

  void append(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      const size_t stop = end == std::string::npos ? text.size() : end;
      if (pending.size() < 100)
        pending.append(text, at, std::min(stop - at, 100 - pending.size()));
      if (end == std::string::npos)
        break;
      pending.resize(100, ' ');
      if (count < lines.size()) {
        lines[(first + count++) % lines.size()] = pending;
      } else {
        lines[first] = pending;
        first = (first + 1) % lines.size();
      }
      pending.clear();
      ++completed;
      at = end + 1;
    }
  }
};

void check_view(const ViewModel& model) {
  const LogView& view = program().view;
  fuzz::check(view.ring_used % kSlotSize == 0 && view.ring_used <= kRingSize, "ring_used");
  fuzz::check(view.ring_tail == (view.ring_top + view.ring_used) % kRingSize, "ring_tail");
  fuzz::check(view.ring_used / kSlotSize == model.count, "the number of stored lines");
  uint32_t position = view.ring_top;
  for (size_t i = 0; i < model.count; ++i) {
    const std::string& line = model.lines[(model.first + i) % model.lines.size()];
    fuzz::check(std::memcmp(view.log_ring + position, line.data(), kSlotSize) == 0,
                "a stored line differs from the model");
    position = (position + kSlotSize) % kRingSize;
  }
  fuzz::check(std::strlen(view.pending_line) == model.pending.size() &&
                  model.pending.compare(view.pending_line) == 0,
              "the unfinished line differs from the model");
  fuzz::check(view.line_count == 1 + model.completed, "line_count");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static sim::SimPC pc(fuzz::scratch_folder() + "/c", sim::Programs{});
  static const bool cwd_set = pc.set_cwd("C:\\");
  fuzz::check(cwd_set, "cwd");
  static const std::string host = pc.host_path("C:\\VANTREL.LOG");

  FuzzedDataProvider in(data, size);
  std::vector<std::string> messages;
  const int count = in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < count; ++i) messages.push_back(in.ConsumeRandomLengthString(300));
  const std::string old = in.ConsumeRemainingBytesAsString();
  fuzz::write_bytes(host, old);

  begin_program();
  fuzz::check(open_log() == 0, "open_log");
  ViewModel model;
  model.append(replayed_text(old));
  check_view(model);

  std::string expected = old;
  for (size_t i = 0; i < messages.size(); ++i) {
    const char* text = messages[i].c_str();
    log_line(text);
    model.append(text);
    expected += fuzz::dos_text(text);
    if (i % 2 == 0)
      flush_log();
  }
  check_view(model);
  LogFile& file = state().log_file;
  if (file.state == LogFile::State::Open)
    dos::fclose(file.stream);
  end_program();
  fuzz::check(fuzz::file_bytes(host) == expected, "the file is not its old bytes and the messages");
  return 0;
}
