// The private profile functions on any file bytes, against a small model of the file's rules:
// every value read into a buffer of exactly its size (and one byte short), the numbers, then
// one key written and read back with every other key of every section unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "fuzz/fuzz_support.h"
#include "fuzz/profile_model.h"
#include "platform/common/dos_disk.h"

namespace {

using fuzz::Keys;
using fuzz::lower;
using fuzz::model;
using fuzz::trimmed;

// A bare name, which the profile functions look for in the Windows directory; it has to lead to
// the same file as host_ini.
const char kFile[] = "VANTREL.INI";

// An absent section or key gives nullopt, which differs from a key that is present with an empty
// value.
std::optional<std::string> model_value(const std::map<std::string, Keys>& m,
                                       const std::string& section, const std::string& key) {
  auto s = m.find(lower(trimmed(section)));
  if (s == m.end())
    return std::nullopt;
  auto k = s->second.find(lower(trimmed(key)));
  if (k == s->second.end())
    return std::nullopt;
  return k->second;
}

// Blanks, one optional minus, then digits up to the first other character, kept to 16 bits:
// "65537x" gives 1 and "-1" gives 65535.
unsigned model_int(const std::string& value) {
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  bool minus = i < value.size() && value[i] == '-';
  i += minus;
  uint64_t n = 0;
  for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i)
    n = (n * 10 + static_cast<unsigned>(value[i] - '0')) % 65536;
  // The outer remainder turns the 65536 of "-0" back into 0.
  return minus ? static_cast<unsigned>((65536 - n) % 65536) : static_cast<unsigned>(n);
}

/// The key's value read into a buffer of exactly `size` bytes, checked against `want`.
void check_read(DosDisk& disk, const std::string& section, const std::string& key,
                const std::string& want, int size) {
  // A heap block of the exact size lets a memory checker notice a write even one byte past the
  // end.
  auto buffer = std::make_unique<char[]>(static_cast<size_t>(size));
  int n =
      disk.GetPrivateProfileString(section.c_str(), key.c_str(), "-", buffer.get(), size, kFile);
  // A value is a C string: it ends at its first NUL byte.
  std::string value = want.substr(0, std::strlen(want.c_str()));
  // One byte goes to the terminator: "abc" read with size 3 must return 2 and leave "ab" and a
  // NUL. The size must be at least 1, or the subtraction turns into a huge limit.
  size_t fits = std::min(value.size(), static_cast<size_t>(size - 1));
  fuzz::check(n == static_cast<int>(fits), "a value's length read back wrong");
  fuzz::check(std::memcmp(buffer.get(), value.data(), fits) == 0 && buffer[fits] == '\0',
              "a value read back wrong");
}

// Built once and kept for all inputs; each input overwrites the INI file, so no contents carry
// over.
struct Disk {
  DosDisk dos;
  std::string host_ini;
  Disk() {
    const std::string c = fuzz::scratch_folder() + "/c";
    std::filesystem::create_directories(c + "/WINDOWS");
    fuzz::check(dos.map_drive(2, c), "drive C:");
    fuzz::check(dos.set_windows_dir("C:\\WINDOWS"), "the Windows directory");
    host_ini = c + "/WINDOWS/VANTREL.INI";
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Disk disk;
  FuzzedDataProvider in(data, size);
  const std::string section = in.ConsumeBool() ? "vantrel" : in.ConsumeRandomLengthString(16);
  const std::string key = in.ConsumeRandomLengthString(24);
  const std::string value = in.ConsumeRandomLengthString(40);
  const std::string bytes = in.ConsumeRemainingBytesAsString();
  fuzz::write_bytes(disk.host_ini, bytes);
  // Taken before the write, as the reference for both the reads and the comparison afterwards.
  const auto before = model(bytes);

  // Every key of the section, read with exact buffers; then the numbers.
  auto sec = before.find(lower(trimmed(section)));
  if (sec != before.end() && section.find('\0') == std::string::npos) {
    for (const auto& [name, want] : sec->second) {
      // Such names cannot be asked for as they stand: a NUL would cut the name short in the call,
      // and surrounding blanks are trimmed from a key before lookup.
      if (name.find('\0') != std::string::npos || trimmed(name) != name || name.empty())
        continue;
      const int length = static_cast<int>(std::strlen(want.c_str()));
      check_read(disk.dos, section, name, want, length + 1);
      // One byte short, so the last character must be dropped. An empty value is left out because
      // its buffer would have size 0.
      if (length > 0)
        check_read(disk.dos, section, name, want, length);
      unsigned n = disk.dos.GetPrivateProfileInt(section.c_str(), name.c_str(), 7, kFile);
      // An empty value yields the default 7, while text without leading digits yields 0.
      unsigned expected = std::strlen(want.c_str()) == 0 ? 7u : model_int(want.c_str());
      fuzz::check(n == expected, "a number read wrong");
    }
  }
  // For an absent key the default "-" must come back, and size 2 holds just that and its
  // terminator. A NUL in either name would make the call ask for a shorter name, which might
  // exist.
  const auto absent = model_value(before, section, key);
  if (!absent && section.find('\0') == std::string::npos && key.find('\0') == std::string::npos)
    check_read(disk.dos, section, key, "-", 2);

  // One write; the key reads back, nothing else changes.
  BOOL written =
      disk.dos.WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), kFile);
  const std::string after_bytes = fuzz::file_bytes(disk.host_ini);
  // A write may be refused for any input; the one demand is that the file stays byte for byte the
  // same.
  if (!written) {
    fuzz::check(after_bytes == bytes, "a refused write changed the file");
    return 0;
  }
  const auto after = model(after_bytes);
  // Through c_str the names end at their first NUL, as the write call saw them.
  const std::string sec_name = lower(trimmed(section.c_str()));
  const std::string key_name = lower(trimmed(key.c_str()));
  // What should be stored is the value up to its first NUL, then up to the first line break, then
  // trimmed: " a b \nc" becomes "a b".
  std::string stored(value.c_str());
  stored = std::string(trimmed(stored.substr(0, stored.find_first_of("\r\n"))));
  auto got = model_value(after, section.c_str(), key.c_str());
  fuzz::check(got && *got == stored, "the written key does not read back");
  // This pass finds keys lost or altered, the next one keys added. The written key is exempt only
  // in its own section; the same name elsewhere is still compared.
  for (const auto& [name, keys] : before) {
    for (const auto& [k, v] : keys) {
      if (name == sec_name && k == key_name)
        continue;
      auto now = model_value(after, name, k);
      fuzz::check(now && *now == v, "a write changed another key");
    }
  }
  for (const auto& [name, keys] : after) {
    for (const auto& [k, v] : keys) {
      if (name == sec_name && k == key_name)
        continue;
      fuzz::check(model_value(before, name, k).has_value(), "a write added another key");
    }
  }
  return 0;
}
