// A simulated PC's disk with the monitor's program state fresh and no window, for the tests of
// the log file and its replay.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/program.h"
#include "log/log_file.h"
#include "log/log_view.h"
#include "platform/dos.h"
#include "platform/sim/sim_pc.h"
#include "tests/support/temp_folder.h"

namespace log_test {

inline constexpr const char* kLogPath = "C:\\VANTREL.LOG";

/// The stored lines of the view, oldest first, without their padding.
inline std::vector<std::string> view_lines() {
  const LogView& view = program().view;
  std::vector<std::string> lines;
  uint32_t position = view.ring_top;
  for (uint32_t left = view.ring_used; left != 0; left -= kSlotSize) {
    std::string line(view.log_ring + position, kSlotSize);
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
    position = (position + kSlotSize) % kRingSize;
  }
  return lines;
}

/// A simulated PC whose current directory is C:\, with the monitor's program state fresh and
/// no window: the file logic on its own.
class LogDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<support::TempFolder>();
    pc_ = std::make_unique<sim::SimPC>(folder_->path(), sim::Programs{});
    ASSERT_TRUE(pc_->set_cwd("C:\\"));
    begin_program();
  }
  void TearDown() override {
    close_if_open();
    end_program();
    pc_.reset();
    folder_.reset();
  }

  /// What stop_monitor does to the stream.
  void close_if_open() {
    LogFile& file = state().log_file;
    if (file.state != LogFile::State::Open)
      return;
    dos::fclose(file.stream);
    file.stream = nullptr;
    file.state = LogFile::State::Closed;
  }

  std::string file_bytes() const { return support::read_bytes(pc_->host_path(kLogPath)); }
  bool file_exists() const { return std::filesystem::exists(pc_->host_path(kLogPath)); }

  std::unique_ptr<support::TempFolder> folder_;  ///< fresh at each SetUp
  std::unique_ptr<sim::SimPC> pc_;
};

}  // namespace log_test
