// Waiting whole seconds in the real-mode DOS build, on the BIOS clock: the timer tick count at
// 0040:006C, which the BIOS advances about 18.2 times a second and sets back to 0 at midnight.
#include "platform/dos.h"
#include "platform/dos16/dos16.h"

namespace {

constexpr uint16_t kBiosData = 0x40;
constexpr uint16_t kTickCount = 0x6C;
constexpr uint32_t kTicksPerDay = 0x1800B0;
// The tick comes from the 1193182 Hz timer divided by 65536: 18.2065 ticks a second, here in
// ten-thousandths of a tick.
constexpr uint32_t kTickUnitsPerSecond = 182065;
constexpr uint32_t kUnitsPerTick = 10000;

uint32_t ticks_now() {
  return dos16::far_dword(kBiosData, kTickCount);
}

/// Ticks since `start`, across one midnight.
uint32_t ticks_since(uint32_t start) {
  uint32_t now = ticks_now();
  return now >= start ? now - start : now + kTicksPerDay - start;
}

}  // namespace

/// Waits at least `seconds` (to the next tick after them, 55 ms at most more). Up to an hour at
/// a time, which keeps the arithmetic in 32 bits; longer waits are made of hours.
void dos::sleep(unsigned seconds) {
  while (seconds > 0) {
    unsigned part = seconds > 3600 ? 3600 : seconds;
    seconds -= part;
    uint32_t needed = (part * kTickUnitsPerSecond + kUnitsPerTick - 1) / kUnitsPerTick;
    uint32_t start = ticks_now();
    while (ticks_since(start) < needed) {
      // Idle until the next interrupt (the timer tick at the latest).
      asm volatile("sti\n\thlt");
    }
  }
}
