// The log through whole runs of the monitor: what a start shows and appends, many restarts, a
// large log replayed before the window is shown, and messages logged after the stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/main_window.h"
#include "log/log_view.h"
#include "runner/scenario_run.h"
#include "tests/support/core_pc.h"
#include "tests/support/temp_folder.h"

namespace {

using LogRunTest = core_test::MonitorPC;

const std::string kBanner =
    "*** System booted or Vantrel.exe restarted at Mon Jan 03 09:05:00 1994";

std::string trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

/// The screen's rows, blanks trimmed, without the empty rows below the last text.
std::vector<std::string> shown(const std::vector<std::string>& screen) {
  std::vector<std::string> rows;
  for (const std::string& row : screen) rows.push_back(trimmed(row));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size())
    lines.push_back(text.substr(start));
  return lines;
}

TEST_F(LogRunTest, StartWithoutLogFileShowsAnEmptyLineAndTheBanner) {
  std::vector<std::string> rows;
  pc_->at(1000, [&] { rows = shown(pc_->screen()); });
  run_until(2000);
  EXPECT_EQ(rows, (std::vector<std::string>{"", kBanner}));
  EXPECT_EQ(file_text(kLogPath), "\n" + kBanner + "\n");
}

TEST_F(LogRunTest, BannerCompletesAnUnfinishedLastLine) {
  ASSERT_TRUE(pc_->write_file(kLogPath, "earlier\r\nunfinished"));
  std::vector<std::string> rows;
  pc_->at(1000, [&] { rows = shown(pc_->screen()); });
  run_until(2000);
  EXPECT_EQ(rows, (std::vector<std::string>{"earlier", "unfinished", kBanner}));
  EXPECT_EQ(file_text(kLogPath), "earlier\nunfinished\n" + kBanner + "\n");
}

TEST_F(LogRunTest, RestartsAppendAndKeepEverything) {
  ASSERT_TRUE(pc_->write_file(kLogPath, "from long ago\r\n"));
  std::string before = file_text(kLogPath);
  for (int run = 1; run <= 8; ++run) {
    SCOPED_TRACE(run);
    pc_ = std::make_unique<sim::SimPC>(folder_->path(), runner::vantrel_programs());
    ASSERT_TRUE(pc_->set_cwd("C:\\"));
    pc_->at(1000, [this] { pc_->user_close(); });
    run_until(5000);
    const std::string after = file_text(kLogPath);
    ASSERT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(after.substr(before.size()), "\n" + kBanner + "\n");
    before = after;
  }
}

TEST_F(LogRunTest, LargeLogIsReplayedUnseenAndItsEndShown) {
  std::string old_log;
  for (int i = 0; i < 3000; ++i) old_log += "old line " + std::to_string(i) + "\r\n";
  ASSERT_TRUE(pc_->write_file(kLogPath, old_log));
  std::vector<std::string> rows;
  std::vector<std::string> ring;
  pc_->at(1000, [&] {
    rows = shown(pc_->screen());
    const LogView& view = program().view;
    for (uint32_t at = view.ring_top, left = view.ring_used; left != 0; left -= kSlotSize) {
      ring.push_back(trimmed(std::string(view.log_ring + at, kSlotSize)));
      at = (at + kSlotSize) % kRingSize;
    }
  });
  run_until(2000);
  // The window is shown only after the replay and the banner, so nothing was painted before.
  bool shown_yet = false;
  for (const core_test::Event& e : trace_.events) {
    shown_yet |= e.text.rfind("show ", 0) == 0;
    if (shown_yet)
      break;
    EXPECT_NE(e.text, "paint");
  }
  ASSERT_EQ(ring.size(), 500u);
  EXPECT_EQ(ring.front(), "old line 2502");
  EXPECT_EQ(ring[497], "old line 2999");
  EXPECT_EQ(ring[498], "");
  EXPECT_EQ(ring[499], kBanner);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows.back(), kBanner);
  EXPECT_EQ(rows[rows.size() - 3], "old line 2999");
  EXPECT_EQ(file_text(kLogPath), core_test::without_cr(old_log) + "\n" + kBanner + "\n");
}

TEST_F(LogRunTest, FileThatCannotBeReopenedForAWhileIsWrittenAgainAfterwards) {
  // With Verbose on every tick logs the light and flushes; while the file is read-only the
  // reopen fails and the monitor goes on with the view alone, and once it is writable again
  // the next flush reopens it and the messages reach it again.
  settings({"MessageFunction=1", "Verbose=1"});
  std::string at_failure;
  pc_->at(10000, [&] {
    at_failure = file_text(kLogPath);
    pc_->set_attrib(kLogPath, "readonly");
  });
  // The message logged before the failed reopen is still written by the close; nothing after.
  std::string after_failure;
  pc_->at(15000, [&] { after_failure = file_text(kLogPath); });
  std::string at_recovery;
  pc_->at(20000, [&] {
    at_recovery = file_text(kLogPath);
    pc_->set_attrib(kLogPath, "normal");
  });
  run_until(30000);
  EXPECT_NE(at_failure.find("LED is now"), std::string::npos);
  EXPECT_EQ(after_failure.substr(0, at_failure.size()), at_failure);
  EXPECT_EQ(at_recovery, after_failure);
  const std::string now = file_text(kLogPath);
  ASSERT_GT(now.size(), at_recovery.size());
  EXPECT_EQ(now.substr(0, at_recovery.size()), at_recovery);
  EXPECT_NE(now.find("LED is now", at_recovery.size()), std::string::npos);
  EXPECT_TRUE(texts_of("box ").empty()) << trace_text();
}

TEST(LogAfterStop, EveryLineShownAfterTheStopIsInTheFile) {
  // A power failure with the light logging every change: the third stage stops the monitor,
  // which closes the file, and Windows refuses to end, so the monitor goes on logging.
  const std::string scenario =
      "cwd C:\\\n"
      "ini MessageFunction=1\n"
      "ini UPSFunction=1\n"
      "ini UPSShutdowntime=0\n"
      "ini Verbose=1\n"
      "exitwindows refused\n"
      "start\n"
      "at 15s cts on\n"
      "end 135s\n";
  support::TempFolder folder;
  runner::RunOptions options;
  options.disk_dir = folder.path();
  options.screen = true;
  const runner::RunResult result = runner::run_scenario(scenario, "stop.scn", options);
  ASSERT_TRUE(result.errors.empty());

  const std::string kill = "Killing Windows & Power to UPS in 15 seconds";
  const std::string bytes = support::read_bytes(folder / "VANTREL.LOG");
  const std::vector<std::string> file = split_lines(core_test::without_cr(bytes));
  std::vector<std::string> screen =
      shown(result.screen.empty() ? result.last_screen : result.screen);
  auto file_kill = std::find(file.begin(), file.end(), kill);
  auto screen_kill = std::find(screen.begin(), screen.end(), kill);
  ASSERT_NE(file_kill, file.end()) << bytes;
  ASSERT_NE(screen_kill, screen.end());
  const std::vector<std::string> file_after(file_kill, file.end());
  const std::vector<std::string> screen_after(screen_kill, screen.end());
  EXPECT_GT(screen_after.size(), 2u);
  EXPECT_EQ(file_after, screen_after);
}

}  // namespace
