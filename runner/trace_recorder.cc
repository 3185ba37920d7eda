// The trace as vantrel-sim prints it, and what the timeline picture needs of it.
#include "runner/trace_recorder.h"

#include <string_view>

namespace runner {
namespace {

/// The events the picture draws; the rest would only crowd it.
bool pictured(std::string_view text) {
  static const std::string_view kinds[] = {"rts ",         "dtr ",   "timer ",    "log ",  "box ",
                                           "exitwindows ", "shell ", "power off", "exec ", "exit "};
  for (std::string_view kind : kinds) {
    if (text.substr(0, kind.size()) == kind)
      return true;
  }
  return false;
}

}  // namespace

void TraceRecorder::event(sim::Millis time, const std::string& text, bool detail) {
  if (keep_timeline_ && pictured(text))
    timeline_.push_back({time, text});
  if (screen_source_ && !detail) {
    std::vector<std::string> rows = screen_source_();
    if (!rows.empty()) {
      kept_screen_ = std::move(rows);
      kept_screen_time_ = time;
    }
  }
  if (detail && !all_)
    return;
  std::string line = std::to_string(time) + " " + text;
  if (echo_) {
    std::fputs(line.c_str(), echo_);
    std::fputc('\n', echo_);
    if (flush_)
      std::fflush(echo_);
  }
  if (keep_lines_)
    lines_.push_back(std::move(line));
}

void TraceRecorder::note_cts(sim::Millis time, bool on) {
  if (keep_timeline_)
    timeline_.push_back({time, on ? "cts 1" : "cts 0"});
}

}  // namespace runner
