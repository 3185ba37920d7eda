// The simulated PC's trace as a test keeps it: one event a line, with its virtual time.
#pragma once

#include <string>
#include <vector>

#include "platform/sim/sim_pc.h"

namespace support {

/// One event of the trace: its time, its text, and whether it is a detail event (shown only
/// with `--trace all`).
struct TraceEvent {
  sim::Millis time = 0;
  std::string text;
  bool detail = false;
};

/// Keeps the events the PC reports, in order: all of them, or only the plain ones.
class TraceRecorder : public sim::TraceSink {
 public:
  enum class Keep { All, Plain };
  explicit TraceRecorder(Keep keep = Keep::All) : keep_(keep) {}
  void event(sim::Millis time, const std::string& text, bool detail) override {
    if (keep_ == Keep::All || !detail)
      events.push_back({time, text, detail});
  }
  std::vector<TraceEvent> events;

 private:
  Keep keep_;
};

}  // namespace support
