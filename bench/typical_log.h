// A log file as years of use leave it (the typical messages, over and over, to a given size),
// and the plain read that a replay of it is measured against.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace bench {

struct WrittenLog {
  int64_t bytes = 0;
  int64_t lines = 0;
};

/// Writes typical log lines (with DOS line ends) to `path` until it holds at least `bytes`.
inline WrittenLog write_typical_log(const std::string& path, int64_t bytes) {
  const char* const typical[] = {
      "\r\n*** System booted or Vantrel.exe restarted at Mon Jan 03 09:05:07 1994\r\n",
      "LED is now RED\r\n",
      "LED is now GREEN\r\n",
      "Closing Window: Program Manager\r\n",
      "**********************  Power failed on Mon Jan 03 09:15:07 1994\r\n",
      "Power restored and stable by Mon Jan 03 09:16:07 1994\r\n\r\n",
  };
  WrittenLog written;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr)
    return written;
  for (size_t i = 0; written.bytes < bytes; ++i) {
    const char* text = typical[i % (sizeof typical / sizeof typical[0])];
    const size_t length = std::strlen(text);
    std::fwrite(text, 1, length, out);
    written.bytes += static_cast<int64_t>(length);
    for (const char* c = text; *c != '\0'; ++c) written.lines += *c == '\n';
  }
  std::fclose(out);
  return written;
}

/// The C library's buffered stream, read line by line into the 132-byte pieces the replay
/// reads; the number of pieces.
inline int64_t plain_read(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr)
    return 0;
  char piece[132];
  int64_t pieces = 0;
  while (std::fgets(piece, sizeof piece, in) != nullptr) {
    benchmark::DoNotOptimize(piece[0]);
    ++pieces;
  }
  std::fclose(in);
  return pieces;
}

}  // namespace bench
