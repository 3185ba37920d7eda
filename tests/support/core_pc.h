// The real monitor booted on a fresh simulated PC, with what the PC saw kept for the checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/program.h"
#include "monitor/monitor.h"
#include "platform/sim/sim_pc.h"
#include "resources/vantrel_resources.h"
#include "runner/scenario_run.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text.h"
#include "tests/support/trace_recorder.h"

namespace core_test {

using Event = support::TraceEvent;
using Recorder = support::TraceRecorder;
using support::without_cr;

/// The monitor on a PC whose current directory is C:\, so that the log is C:\VANTREL.LOG unless
/// the settings name another directory.
class MonitorPC : public ::testing::Test {
 protected:
  static constexpr const char* kIniPath = "C:\\WINDOWS\\VANTREL.INI";
  static constexpr const char* kLogPath = "C:\\VANTREL.LOG";

  void SetUp() override {
    folder_ = std::make_unique<support::TempFolder>();
    ASSERT_FALSE(folder_->path().empty());
    trace_.events.clear();
    pc_ = std::make_unique<sim::SimPC>(folder_->path(), runner::vantrel_programs());
    pc_->set_trace(&trace_);
    ASSERT_TRUE(pc_->set_cwd("C:\\"));
  }
  void TearDown() override {
    pc_.reset();
    folder_.reset();
  }

  /// Writes the settings file: the section line, then `lines` ("Key=value" a line).
  void settings(const std::vector<std::string>& lines) {
    std::string text = "[vantrel]\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    ASSERT_TRUE(pc_->write_file(kIniPath, text));
  }
  /// Boots Windows, which starts the monitor, and runs the PC until `end` ms.
  void run_until(sim::Millis end) {
    pc_->start_windows();
    pc_->run(end);
  }

  std::vector<sim::Millis> times_of(std::string_view prefix) const {
    std::vector<sim::Millis> times;
    for (const Event& e : trace_.events)
      if (e.text.rfind(prefix, 0) == 0)
        times.push_back(e.time);
    return times;
  }
  std::vector<std::string> texts_of(std::string_view prefix) const {
    std::vector<std::string> texts;
    for (const Event& e : trace_.events)
      if (e.text.rfind(prefix, 0) == 0)
        texts.push_back(e.text);
    return texts;
  }
  std::string trace_text() const {
    std::string all;
    for (const Event& e : trace_.events) all += std::to_string(e.time) + " " + e.text + "\n";
    return all;
  }
  /// A file's bytes with CRs dropped; empty when it is not there.
  std::string file_text(const std::string& dos_path) const {
    return without_cr(support::read_bytes(pc_->host_path(dos_path)));
  }
  bool file_exists(const std::string& dos_path) const {
    return std::filesystem::exists(pc_->host_path(dos_path));
  }

  std::unique_ptr<support::TempFolder> folder_;  ///< fresh at each SetUp
  Recorder trace_;
  std::unique_ptr<sim::SimPC> pc_;
};

}  // namespace core_test
