// Runs a scenario of the message light or the power watch on the simulated PC and keeps what a
// test looks at afterwards: the trace, the log file and the settings file.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "runner/scenario_run.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"
#include "tests/support/trace_recorder.h"

namespace light_test {

/// One trace line taken apart.
using Event = support::TraceEvent;
using support::without_cr;

struct Outcome {
  runner::RunResult result;
  std::vector<Event> events;
  std::string log;  ///< C:\VANTREL.LOG with its CR LF line ends made plain \n
  std::string ini;  ///< C:\WINDOWS\VANTREL.INI

  /// The times of the events whose text starts with `prefix`.
  std::vector<int64_t> times_of(std::string_view prefix) const {
    std::vector<int64_t> times;
    for (const Event& e : events) {
      if (e.text.rfind(prefix, 0) == 0)
        times.push_back(e.time);
    }
    return times;
  }
  /// The events whose text starts with `prefix`, from `from` (ms) to `to` (ms) inclusive.
  std::vector<Event> events_of(std::string_view prefix, int64_t from = 0,
                               int64_t to = INT64_MAX) const {
    std::vector<Event> found;
    for (const Event& e : events) {
      if (e.time >= from && e.time <= to && e.text.rfind(prefix, 0) == 0)
        found.push_back(e);
    }
    return found;
  }
  /// How often `text` stands in the log file.
  int log_count(std::string_view text) const {
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  /// What the light shows from `from` to `to` (ms): "red" or "green" when RTS does not change
  /// in that span, "blink N" when it changes every N ms, "irregular" otherwise.
  std::string light_shown(int64_t from, int64_t to) const {
    bool red = false;
    std::vector<int64_t> changes;
    for (const Event& e : events) {
      if (e.text != "rts 1" && e.text != "rts 0")
        continue;
      if (e.time <= from) {
        red = e.text == "rts 1";
      } else if (e.time <= to) {
        changes.push_back(e.time);
      }
    }
    if (changes.empty())
      return red ? "red" : "green";
    if (changes.size() < 2)
      return "irregular";
    int64_t step = changes[1] - changes[0];
    for (size_t i = 2; i < changes.size(); ++i) {
      if (changes[i] - changes[i - 1] != step)
        return "irregular";
    }
    return "blink " + std::to_string(step);
  }
  std::string trace_text() const {
    std::string all;
    for (const std::string& line : result.trace) all += line + "\n";
    return all;
  }
};

inline bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

/// The bytes of the file `dos_path` (C:\A\B.TXT) on the disk folder, its names matched without
/// regard to case; empty when it is not there.
inline std::string disk_file(const std::filesystem::path& folder, const std::string& dos_path) {
  std::filesystem::path at = folder;
  std::string rest = dos_path.substr(3);
  while (!rest.empty()) {
    size_t cut = rest.find('\\');
    std::string part = rest.substr(0, cut);
    rest = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
    bool found = false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(at, ec)) {
      if (same_name(entry.path().filename().string(), part)) {
        at = entry.path();
        found = true;
        break;
      }
    }
    if (!found)
      return {};
  }
  return support::read_bytes(at);
}

/// Runs `scenario` on a fresh disk with `options` (their disk folder is made here). The
/// scenario keeps the monitor's directory at C:\ so that the log file is C:\VANTREL.LOG.
inline Outcome run(const std::string& scenario, runner::RunOptions options = {}) {
  support::TempFolder temp;
  Outcome out;
  if (temp.path().empty()) {
    ADD_FAILURE() << "no temporary folder";
    return out;
  }
  std::filesystem::path folder = temp.path();
  options.disk_dir = folder.string();
  out.result = runner::run_scenario(scenario, "case.scn", options);
  for (const std::string& error : out.result.errors) ADD_FAILURE() << error;
  for (const std::string& line : out.result.trace) {
    Event e;
    size_t blank = line.find(' ');
    e.time = std::strtoll(line.substr(0, blank).c_str(), nullptr, 10);
    e.text = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    out.events.push_back(e);
  }
  out.log = without_cr(disk_file(folder, "C:\\VANTREL.LOG"));
  out.ini = without_cr(disk_file(folder, "C:\\WINDOWS\\VANTREL.INI"));
  return out;
}

}  // namespace light_test
