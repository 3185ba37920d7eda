// Waiting whole seconds in the real-mode DOS build, on the BIOS clock: the timer tick count at
// 0040:006C, which the BIOS advances about 18.2 times a second and sets back to 0 at midnight.
#include "platform/dos.h"
#include "platform/dos16/dos16.h"
#include "platform/dos16/dos16_ticks.h"

namespace {

constexpr uint16_t kBiosData = 0x40;
constexpr uint16_t kTickCount = 0x6C;

uint32_t ticks_now() {
  return dos16::far_dword(kBiosData, kTickCount);
}

constinit dos16::TickSchedule schedule;

}  // namespace

/// Waits `seconds`, to the tick: waits in a row (TORVI's countdown) end at the whole seconds
/// since the first one began, each 55 ms at most after its exact end (see TickSchedule).
/// Longer waits than an hour are made of hours.
void dos::sleep(unsigned seconds) {
  while (seconds > 0) {
    unsigned part = seconds > dos16::kLongestWait ? dos16::kLongestWait : seconds;
    seconds -= part;
    dos16::TickSchedule::Wait wait = schedule.begin(ticks_now(), part);
    while (dos16::ticks_between(wait.from, ticks_now()) < wait.ticks) {
      // Idle until the next interrupt (the timer tick at the latest).
      asm volatile("sti\n\thlt");
    }
  }
}
