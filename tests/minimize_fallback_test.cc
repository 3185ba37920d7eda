// Minimizing the monitor when the window placement cannot be read or set: the window is hidden
// all the same, nothing is reported, and a power failure shows it again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/full_trace_run.h"
#include "tests/support/light_run.h"

namespace {

using light_test::Outcome;

constexpr int64_t kFirstMinimize = 5000;
constexpr int64_t kSecondMinimize = 10000;
// CTS goes on at 15 s; with UPSShutdowntime 0 the warning that shows the window comes at 59 s.
constexpr int64_t kWarning = 59000;

const char kSetup[] =
    "cwd C:\\\n"
    "ini UPSFunction=1\n"
    "ini UPSShutdowntime=0\n";

const char kTimeline[] =
    "start\n"
    "at 5s user minimize\n"
    "at 8s user restore\n"
    "at 10s user minimize\n"
    "at 15s cts on\n"
    "end 60s\n";

struct PlacementCase {
  const char* name;
  const char* failing;                   ///< the placementfail statements
  std::vector<std::string> at_minimize;  ///< the placement and show events of one minimize
};

void PrintTo(const PlacementCase& c, std::ostream* os) {
  *os << c.name;
}

const PlacementCase kPlacementCases[] = {
    // Without the placement there is nothing to set: SetWindowPlacement is not called.
    {"GetFails", "placementfail get\n", {"placement get failed", "show hide"}},
    {"SetFails", "placementfail set\n", {"placement set failed", "show hide"}},
    {"BothFail", "placementfail get\nplacementfail set\n", {"placement get failed", "show hide"}},
};

class PlacementFailTest : public ::testing::TestWithParam<PlacementCase> {};

std::vector<std::string> placement_events(const Outcome& o, int64_t at) {
  std::vector<std::string> texts;
  for (const light_test::Event& e : o.events) {
    if (e.time != at)
      continue;
    if (e.text.rfind("placement ", 0) == 0 || e.text.rfind("show ", 0) == 0)
      texts.push_back(e.text);
  }
  return texts;
}

TEST_P(PlacementFailTest, MinimizingHidesTheWindowAllTheSame) {
  const PlacementCase& c = GetParam();
  Outcome o = full_trace::run(std::string(kSetup) + c.failing + kTimeline);
  EXPECT_EQ(placement_events(o, kFirstMinimize), c.at_minimize) << o.trace_text();
  EXPECT_EQ(placement_events(o, kSecondMinimize), c.at_minimize);
  EXPECT_EQ(o.times_of("show hide"), (std::vector<int64_t>{kFirstMinimize, kSecondMinimize}));
  // The hidden window comes back when a power failure begins its shutdown.
  EXPECT_EQ(o.times_of("show normal"), (std::vector<int64_t>{0, kWarning}));
  // The ticks go on behind the hidden window, once a second while the start-up blink lasts.
  std::vector<light_test::Event> ticks = o.events_of("tick", 3000, 13000);
  ASSERT_EQ(ticks.size(), 11u) << o.trace_text();
  for (size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i].time, 3000 + 1000 * int64_t(i));
}

// What the user and the log see is what a working placement gives: the same default trace and
// the same log file, with no report of the failed call.
TEST_P(PlacementFailTest, NothingIsReported) {
  const PlacementCase& c = GetParam();
  Outcome working = light_test::run(std::string(kSetup) + kTimeline);
  Outcome failing = light_test::run(std::string(kSetup) + c.failing + kTimeline);
  EXPECT_EQ(failing.result.trace, working.result.trace) << failing.trace_text();
  EXPECT_EQ(failing.log, working.log);
  EXPECT_NE(failing.log.find("*** System booted or Vantrel.exe restarted at "), std::string::npos)
      << failing.log;
}

INSTANTIATE_TEST_SUITE_P(Minimize, PlacementFailTest, ::testing::ValuesIn(kPlacementCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
