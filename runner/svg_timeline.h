// The timeline picture of a run: the light, DTR, CTS, the timer period and the log messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/trace_recorder.h"

namespace runner {

/// An SVG document of the events from time 0 to `end` (ms).
std::string render_timeline(const std::vector<TimelineEvent>& events, int64_t end);

}  // namespace runner
