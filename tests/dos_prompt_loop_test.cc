// The shutdown's "MS-DOS Prompt" loop with prompts it cannot end: one whose task outlives its
// termination and one that has no task. The loop must come back within its bound (a loop
// without one would end the run with the simulated PC's error), and the shutdown must go on to
// its last stages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "power/shutdown.h"
#include "tests/support/light_run.h"

namespace {

using light_test::Outcome;

// CTS goes on at 15 s; with UPSShutdowntime 0 the warning comes at 59 s and the stages follow
// one per power check: 74 s, 89 s, 104 s and 119 s.
constexpr int64_t kStage2 = 89000;
constexpr int64_t kStage3 = 104000;
constexpr int64_t kStage4 = 119000;
constexpr int64_t kEnd = kStage4 + 1000;

/// Windows refuses to end, so the run goes on after stage 4 and shows its DTR.
Outcome run_stages(const std::string& windows) {
  return light_test::run(
      "cwd C:\\\n"
      "ini UPSFunction=1\n"
      "ini UPSShutdowntime=0\n"
      "exitwindows refused\n" +
      windows +
      "start\n"
      "at 15s cts on\n"
      "end " +
      std::to_string(kEnd) + "ms\n");
}

int count_events(const Outcome& o, const std::string& text, int64_t from, int64_t to) {
  return static_cast<int>(o.events_of(text, from, to).size());
}

struct StuckPromptCase {
  const char* name;
  const char* windows;
  int closing_window;         ///< "Closing Window: MS-DOS Prompt" lines (stage 2)
  int terminating;            ///< "Terminating Application: MS-DOS Prompt" lines (stage 3)
  bool terminated_in_stage2;  ///< TerminateApp reached a prompt's task in the loop
};

void PrintTo(const StuckPromptCase& c, std::ostream* os) {
  *os << c.name;
}

const StuckPromptCase kStuckPrompts[] = {
    // Its task goes on, but the close request of stage 2 still closes the window.
    {"Survives", "window d \"MS-DOS Prompt\" survives\n", 1, 0, true},
    // Neither the termination nor the close request ends it; stage 3 tries once more.
    {"SurvivesAndStays", "window d \"MS-DOS Prompt\" survives stays\n", 1, 1, true},
    {"NoTask", "window d \"MS-DOS Prompt\" task=none\n", 1, 0, false},
    // With no task to terminate, stage 3 passes over it without a word.
    {"NoTaskAndStays", "window d \"MS-DOS Prompt\" task=none stays\n", 1, 0, false},
    // A prompt found first that cannot be ended hides a second one from the loop; the second
    // gets its close request with every other window.
    {"SurvivorBeforeAnotherPrompt",
     "window d1 \"MS-DOS Prompt\" survives stays\nwindow d2 \"MS-DOS Prompt\" task=8\n", 2, 1,
     true},
    {"NoTaskBeforeAnotherPrompt",
     "window d1 \"MS-DOS Prompt\" task=none stays\nwindow d2 \"MS-DOS Prompt\" task=8\n", 2, 0,
     false},
};

class StuckPromptTest : public ::testing::TestWithParam<StuckPromptCase> {};

TEST_P(StuckPromptTest, LoopEndsAndTheShutdownGoesOn) {
  const StuckPromptCase& c = GetParam();
  Outcome o = run_stages(std::string(c.windows) + "window w \"Write - LETTER.WRI\"\n");
  EXPECT_EQ(o.result.end_time, kEnd) << o.trace_text();

  int closing_prompt = o.log_count("Closing MS-DOS Prompt\n");
  EXPECT_GE(closing_prompt, 1) << o.log;
  EXPECT_LE(closing_prompt, kMostPromptsClosed) << o.log;
  int terminations = count_events(o, "terminate \"MS-DOS Prompt\"", kStage2, kStage2);
  EXPECT_LE(terminations, kMostPromptsClosed) << o.trace_text();
  EXPECT_EQ(terminations > 0, c.terminated_in_stage2) << o.trace_text();

  // Stage 2 goes on to its close requests, stage 3 and stage 4 follow at their times.
  EXPECT_EQ(o.log_count("Closing Window: MS-DOS Prompt\n"), c.closing_window) << o.log;
  EXPECT_EQ(o.log_count("Closing Window: Write - LETTER.WRI\n"), 1) << o.log;
  EXPECT_EQ(o.times_of("enum 157"), std::vector<int64_t>{kStage2}) << o.trace_text();
  EXPECT_EQ(o.times_of("enum 263"), std::vector<int64_t>{kStage3});
  EXPECT_EQ(o.log_count("\nTerminating those applications whose windows did not close\n"), 1);
  EXPECT_EQ(o.log_count("Terminating Application: MS-DOS Prompt\n"), c.terminating);
  EXPECT_EQ(o.log_count("Killing Windows & Power to UPS in 15 seconds\n"), 1);
  EXPECT_EQ(o.times_of("exitwindows"), std::vector<int64_t>{kStage4});
  EXPECT_EQ(o.times_of("dtr 1"), std::vector<int64_t>{kStage4});
}

INSTANTIATE_TEST_SUITE_P(Stages, StuckPromptTest, ::testing::ValuesIn(kStuckPrompts),
                         [](const auto& info) { return std::string(info.param.name); });

// A prompt that ends normally and is found before the survivor is ended as usual; the loop
// stops only at the survivor.
TEST(StuckPrompt, PromptsBeforeTheStuckOneAreEnded) {
  Outcome o = run_stages(
      "window d1 \"MS-DOS Prompt\" task=8\n"
      "window d2 \"MS-DOS Prompt\" survives stays\n");
  EXPECT_EQ(count_events(o, "terminate \"MS-DOS Prompt\"", kStage2, kStage2), 2) << o.trace_text();
  EXPECT_GE(o.log_count("Closing MS-DOS Prompt\n"), 2) << o.log;
  EXPECT_LE(o.log_count("Closing MS-DOS Prompt\n"), kMostPromptsClosed);
  // Only the survivor is left for the close requests and stage 3.
  EXPECT_EQ(o.log_count("Closing Window: MS-DOS Prompt\n"), 1) << o.log;
  EXPECT_EQ(o.log_count("Terminating Application: MS-DOS Prompt\n"), 1);
  EXPECT_EQ(o.times_of("exitwindows"), std::vector<int64_t>{kStage4});
}

}  // namespace
