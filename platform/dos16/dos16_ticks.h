// Whole-second waits counted in BIOS timer ticks, so that waits in a row keep to the seconds.
//
// Plain arithmetic on tick counts (no DOS call), so that the host's tests can check it too.
#pragma once

#include <cstdint>

namespace dos16 {

/// The BIOS tick count goes back to 0 when it reaches a day's ticks (at midnight).
constexpr uint32_t kTicksPerDay = 0x1800B0;
// The tick comes from the 1193182 Hz timer divided by 65536: 18.2065 ticks a second, here in
// ten-thousandths of a tick.
constexpr uint32_t kTickUnitsPerSecond = 182065;
constexpr uint32_t kUnitsPerTick = 10000;
/// The longest wait begin() takes at once, which keeps its arithmetic in 32 bits.
constexpr unsigned kLongestWait = 3600;

/// Ticks from `start` to `now` of the BIOS count, across one midnight.
constexpr uint32_t ticks_between(uint32_t start, uint32_t now) {
  return now >= start ? now - start : now + kTicksPerDay - start;
}

/// The waits of one program. A wait that begins within a second after the one before ended
/// goes on from that one's exact end rather than from the tick it ended on: a countdown of ten
/// waits of a second ends at the first tick after ten seconds (183 ticks), not after ten times
/// the 19 whole ticks that cover one second (190). A wait that begins later starts afresh.
class TickSchedule {
 public:
  struct Wait {
    uint32_t from;   ///< the tick count it is counted from
    uint32_t ticks;  ///< it ends when this many ticks have passed since `from`
  };

  /// Plans a wait of `seconds` (at most kLongestWait) that begins at tick count `now`.
  Wait begin(uint32_t now, unsigned seconds) {
    if (!planned_ || ticks_between(end_, now) > kTickUnitsPerSecond / kUnitsPerTick) {
      end_ = now;
      ahead_ = 0;
    }
    planned_ = true;
    uint32_t due = seconds * kTickUnitsPerSecond;
    uint32_t ticks = due > ahead_ ? (due - ahead_ + kUnitsPerTick - 1) / kUnitsPerTick : 0;
    ahead_ = ticks * kUnitsPerTick + ahead_ - due;
    Wait wait{end_, ticks};
    end_ = (end_ + ticks) % kTicksPerDay;
    return wait;
  }

 private:
  bool planned_ = false;
  uint32_t end_ = 0;    // the tick count the last wait ended at
  uint32_t ahead_ = 0;  // how far that tick lies after the wait's exact end, in units (< a tick)
};

}  // namespace dos16
