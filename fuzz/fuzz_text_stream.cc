// The run-time library's "a+" text stream on any file, against a small model of DOS text
// mode: fgets with buffers of exactly the size it is given, reads that cross the edge of the
// read buffer, appends between reads and seeks back to the start; at the end the file holds
// the old bytes and every appended text with its line ends as CR LF.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/common/dos_disk.h"

namespace {

constexpr char kCtrlZ = 0x1A;

/// The model: the file's bytes and the read position in them. A read drops every CR and ends
/// at a Ctrl-Z or the file's end, which it remembers until a seek.
struct Model {
  std::string file;
  size_t pos = 0;
  bool at_end = false;

  /// What fgets(size) gives; false for a null result. The bytes up to the next CR, LF or
  /// Ctrl-Z go in one piece, so that a long file costs the model no more than the stream.
  bool gets(int size, std::string* line) {
    line->clear();
    if (size <= 0)
      return false;
    const size_t room = static_cast<size_t>(size - 1);
    while (line->size() < room) {
      if (at_end || pos >= file.size()) {
        at_end = true;
        break;
      }
      // The first CR, LF or Ctrl-Z within the bytes the line still has room for.
      const char* from = file.data() + pos;
      const char* stop = file.data() + std::min(file.size(), pos + (room - line->size()));
      for (char special : {'\r', '\n', kCtrlZ})
        if (const void* hit = std::memchr(from, special, static_cast<size_t>(stop - from)))
          stop = static_cast<const char*>(hit);
      const size_t take = static_cast<size_t>(stop - from);
      line->append(file, pos, take);
      pos += take;
      if (line->size() == room || pos >= file.size())
        continue;
      const char c = file[pos];
      if (c == kCtrlZ) {
        at_end = true;
        break;
      }
      ++pos;
      if (c == '\n') {
        *line += c;
        break;
      }
    }
    return !line->empty() || size == 1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static DosDisk disk;
  static std::string host;
  if (host.empty()) {
    const std::string c = fuzz::scratch_folder() + "/c";
    std::filesystem::create_directories(c);
    fuzz::check(disk.map_drive(2, c), "drive C:");
    host = c + "/T.TXT";
  }
  FuzzedDataProvider in(data, size);
  // Lines before the bytes of the input bring them up to the read buffer's edge (32 KB).
  std::string filler;
  if (in.ConsumeBool()) {
    size_t target = 32 * 1024 - in.ConsumeIntegralInRange<size_t>(0, 300);
    while (filler.size() + 32 <= target) filler += "twenty-nine characters of log\r\n";
    filler.append(target - filler.size(), 'x');
  }
  const std::string old = filler + in.ConsumeRandomLengthString(2048);
  fuzz::write_bytes(host, old);
  Model model{old};
  std::string expected_file = old;

  dos::FILE* stream = disk.fopen("C:\\T.TXT", "a+");
  fuzz::check(stream != nullptr, "fopen a+");
  fuzz::check(disk.fseek(stream, 0, SEEK_SET) == 0, "fseek");
  std::string want;
  for (int step = 0; step < 20000 && in.remaining_bytes() > 0; ++step) {
    const uint8_t op = in.ConsumeIntegral<uint8_t>();
    if (op < 200) {
      const int n = op < 100 ? op : in.ConsumeIntegralInRange<int>(-1, 700);
      std::unique_ptr<char[]> buffer(n > 0 ? new char[static_cast<size_t>(n)] : nullptr);
      char* got = disk.fgets(buffer.get(), n, stream);
      bool model_got = model.gets(n, &want);
      fuzz::check((got != nullptr) == model_got, "fgets found a line the model did not");
      if (got != nullptr) {
        fuzz::check(std::memcmp(got, want.data(), want.size()) == 0 && got[want.size()] == '\0',
                    "fgets read other bytes than the model");
      }
    } else if (op < 240) {
      const std::string text = in.ConsumeRandomLengthString(600);
      fuzz::check(disk.fputs(text.c_str(), stream) == 0, "fputs");
      const std::string stored = fuzz::dos_text(text.c_str());
      model.file += stored;
      expected_file += stored;
    } else {
      fuzz::check(disk.fseek(stream, 0, SEEK_SET) == 0, "fseek");
      model.pos = 0;
      model.at_end = false;
    }
  }
  // Reading on to the end, by the piece size of the log replay.
  while (model.gets(132, &want)) {
    char buffer[132];
    char* got = disk.fgets(buffer, sizeof buffer, stream);
    fuzz::check(got != nullptr && std::memcmp(got, want.data(), want.size()) == 0,
                "the last lines differ from the model");
  }
  const std::string tail = in.ConsumeRandomLengthString(100);
  disk.fputs(tail.c_str(), stream);
  expected_file += fuzz::dos_text(tail.c_str());
  fuzz::check(disk.fclose(stream) == 0, "fclose");
  fuzz::check(fuzz::file_bytes(host) == expected_file,
              "the file is not its old bytes and the appends");
  return 0;
}
