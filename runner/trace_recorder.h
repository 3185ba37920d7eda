// The trace as vantrel-sim prints it, and what the timeline picture needs of it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/sim/sim_pc.h"

namespace runner {

/// One event kept for the picture: its time and its trace text.
struct TimelineEvent {
  int64_t time = 0;
  std::string text;
};

/// Turns the PC's events into "TIME EVENT" lines: the default ones, or all with `all`.
class TraceRecorder : public sim::TraceSink {
 public:
  /// `echo`, when set, receives each line as it happens, flushed with `flush` so that a run
  /// that is stopped still shows how far it came.
  TraceRecorder(bool all, std::FILE* echo, bool flush = true)
      : all_(all), echo_(echo), flush_(flush) {}

  /// What to keep in memory: the printed lines, the events of the picture. A long run that only
  /// prints keeps neither.
  void keep(bool lines, bool timeline) {
    keep_lines_ = lines;
    keep_timeline_ = timeline;
  }

  void event(sim::Millis time, const std::string& text, bool detail) override;
  /// The detail events go only into the full trace and the picture.
  bool wants_detail() const override { return all_ || keep_timeline_; }
  /// A change of CTS that the scenario made: the picture draws it, the trace does not.
  void note_cts(sim::Millis time, bool on);

  /// Reads the log window at each default event while it shows one, because a PC that is
  /// switched off, or has left Windows, shows none at the end.
  void keep_screen_with(std::function<std::vector<std::string>()> screen) {
    screen_source_ = std::move(screen);
  }
  /// The log window's rows as last seen, and when that was.
  const std::vector<std::string>& kept_screen() const { return kept_screen_; }
  sim::Millis kept_screen_time() const { return kept_screen_time_; }

  const std::vector<std::string>& lines() const { return lines_; }
  /// The lines, moved out: the recorder keeps none after.
  std::vector<std::string> take_lines() { return std::move(lines_); }
  const std::vector<TimelineEvent>& timeline() const { return timeline_; }

 private:
  bool all_;
  std::FILE* echo_;
  bool flush_;
  bool keep_lines_ = true;
  bool keep_timeline_ = true;
  std::vector<std::string> lines_;
  std::vector<TimelineEvent> timeline_;
  std::function<std::vector<std::string>()> screen_source_;
  std::vector<std::string> kept_screen_;
  sim::Millis kept_screen_time_ = 0;
};

}  // namespace runner
