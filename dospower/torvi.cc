// TORVI: asks the supply to switch off by raising DTR, and restarts Windows when the PC is still
// running two seconds later (the mains has come back).
#include "dospower/torvi.h"

#include <cstdint>
#include <cstdio>

#include "platform/dos.h"

namespace {

constexpr uint16_t kDefaultBase = 0x3E8;
constexpr uint8_t kRtsOnly = 2;  // light red, supply left on
constexpr uint8_t kDtrAndRts = 3;
constexpr uint8_t kLinesDown = 0;

struct PortWord {
  const char* word;
  uint16_t base;
};
constexpr PortWord kPorts[] = {{"COM1", 0x3F8}, {"COM2", 0x2F8}, {"COM3", 0x3E8}, {"COM4", 0x2E8}};

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// True when `word` equals `capitals` whole, ASCII letters in any case.
bool same_word(const char* word, const char* capitals) {
  if (!word)
    return false;
  while (*word && *capitals && upper(*word) == *capitals) {
    ++word;
    ++capitals;
  }
  return *word == '\0' && *capitals == '\0';
}

uint16_t base_of(const char* word) {
  for (const PortWord& port : kPorts) {
    if (same_word(word, port.word))
      return port.base;
  }
  return kDefaultBase;
}

void write_mcr(uint16_t base, uint8_t value) {
  dos::outportb(static_cast<uint16_t>(base + 4), value);
}

void count_down() {
  char text[16];
  for (int k = 10; k >= 1; --k) {
    std::snprintf(text, sizeof text, "\r%d  ", k);
    dos::write_stderr(text);
    dos::sleep(1);
  }
}

}  // namespace

int torvi_main(int argc, char* argv[]) {
  const char* port_word = argc > 1 && argv ? argv[1] : nullptr;
  const char* mode_word = argc > 2 && port_word ? argv[2] : nullptr;
  uint16_t base = port_word ? base_of(port_word) : kDefaultBase;
  bool off = same_word(mode_word, "OFF");

  char banner[64];
  std::snprintf(banner, sizeof banner, "%s Com Port Address: %04x\n", "torvi.c version 1.0", base);
  dos::write_stdout(banner);

  if (!off) {
    write_mcr(base, kRtsOnly);
    return 0;
  }
  dos::write_stderr("Power has failed - shutting system off in 10 seconds\n");
  count_down();
  write_mcr(base, kDtrAndRts);
  dos::sleep(2);  // the supply switches off here when it runs on battery
  dos::write_stderr("\nPower was restored - restarting Windows\n");
  dos::sleep(2);
  write_mcr(base, kLinesDown);
  dos::execlp_overlay("WIN.COM");
  dos::write_stderr("Power failed and failed to restart Windows\n");
  return 0;
}
