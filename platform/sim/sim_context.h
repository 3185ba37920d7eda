// What the parts of the simulated PC offer each other: the clock, the trace and the devices.
#pragma once

#include <string>
#include <string_view>

#include "platform/sim/sim_pc.h"
#include "platform/windowing/text.h"

namespace sim {

class SimDisk;
class SimSerial;

/// Virtual milliseconds since the first start.
Millis now_ms();
/// Reports one event to the trace (see sim_pc.h).
void trace(const std::string& text, bool detail = false);
/// True when events reach a sink: build an event's text only then.
bool tracing();
/// True when the detail events reach it too.
bool tracing_detail();
using windowing::quoted;
/// True while a DOS program runs (after Windows has been left), false under Windows.
bool dos_program_running();
SimDisk& disk();
SimSerial& serial();
/// The supply has switched the PC off: whatever runs stops at once.
[[noreturn]] void power_off();

}  // namespace sim
