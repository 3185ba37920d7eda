// The screen of the simulated PC shows the monitor's log window as the user would see it: the
// rows match the log view's lines at the scroller's position, whatever the scrolling and sizing.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/main_window.h"
#include "core/program.h"
#include "log/log_view.h"
#include "monitor/monitor.h"
#include "resources/vantrel_resources.h"
#include "runner/scenario_run.h"
#include "tests/support/sim_test_pc.h"

namespace sim_test {
namespace {

std::string trimmed(std::string text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

/// The rows the window should show: the view's stored lines, then its unfinished line, from
/// the scroller's line on, each cut to the columns of the client area.
std::vector<std::string> expected_rows(size_t rows) {
  const LogView& v = program().view;
  TMainWindow* window = state().main_window;
  long first = window->Scroller->YPos;
  RECT client;
  GetClientRect(window->HWindow, &client);
  size_t columns = static_cast<size_t>((client.right + 7) / 8);
  long stored = static_cast<long>(v.ring_used / kSlotSize);
  std::vector<std::string> out;
  for (size_t r = 0; r < rows; ++r) {
    long line = first + static_cast<long>(r);
    std::string text;
    if (line < stored) {
      uint32_t at = (v.ring_top + static_cast<uint32_t>(line) * kSlotSize) % v.ring_size;
      text.assign(v.log_ring + at, kSlotSize);
    } else if (line == stored) {
      text = v.pending_line;
    }
    out.push_back(trimmed(text.substr(0, std::min(columns, text.size()))));
  }
  return out;
}

struct ScreenCase {
  const char* name;
  std::vector<std::pair<sim::Millis, std::function<void(sim::SimPC&)>>> user;
  std::vector<sim::Millis> checks;
};

class SimScreenTest : public SimTest {};

TEST_F(SimScreenTest, RowsFollowTheLogViewAtItsScrollPosition) {
  auto scroll = [](int lines) { return [lines](sim::SimPC& pc) { pc.user_scroll(lines); }; };
  const ScreenCase cases[] = {
      {"following the end", {}, {20000, 60000}},
      {"scrolled up while filling", {{30000, scroll(-5)}}, {31000, 50000}},
      {"scrolled up and back down", {{30000, scroll(-12)}, {40000, scroll(4)}}, {41000, 60000}},
      {"resized smaller", {{20000, [](sim::SimPC& pc) { pc.user_resize(400, 250); }}}, {25000}},
      {"maximized", {{20000, [](sim::SimPC& pc) { pc.user_maximize(); }}}, {25000}},
      {"ring full, reading back", {{520000, scroll(-40)}}, {519000, 521000, 540000}},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.name);
    make_pc(runner::vantrel_programs());
    // Verbose light messages every second: the log grows by a line a second.
    ASSERT_TRUE(pc_->write_file("C:\\WINDOWS\\VANTREL.INI", "[vantrel]\r\nVerbose=1\r\n"));
    sim::WindowSpec status;
    status.id = "s";
    status.text = "Receive Status";
    ASSERT_TRUE(pc_->add_window(status, nullptr));
    for (const auto& step : c.user) {
      const auto& act = step.second;
      pc_->at(step.first, [this, &act] { act(*pc_); });
    }
    int checked = 0;
    for (sim::Millis time : c.checks) {
      pc_->at(time, [this, &checked, time] {
        std::vector<std::string> rows = pc_->screen();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows, expected_rows(rows.size())) << "at " << time;
        ++checked;
      });
    }
    pc_->start_windows();
    pc_->run(c.checks.back() + 1);
    EXPECT_EQ(checked, static_cast<int>(c.checks.size()));
  }
}

}  // namespace
}  // namespace sim_test
