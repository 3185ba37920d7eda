// What the fuzz targets share: a check that stops the run, a scratch folder, scenario texts.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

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

/// `bytes` as a scenario text in double quotes, every byte that is not plain ASCII escaped.
inline std::string scenario_text(std::string_view bytes) {
  // Digit by digit: a formatted print per byte took about a tenth of each settings_run input.
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 4 + 2);
  out += '"';
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      const char hex[4] = {'\\', 'x', digits[c >> 4], digits[c & 0xF]};
      out.append(hex, sizeof hex);
    }
  }
  out += '"';
  return out;
}

/// The bytes of a host file; empty when it cannot be read.
inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

/// Makes the host file hold exactly `bytes`.
inline void write_bytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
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
