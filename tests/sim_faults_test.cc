// The failures a set-up can give the simulated PC: a KillTimer call that fails, window
// placement calls that fail, a task that outlives TerminateApp and a window without a task; and
// the scenario statements that ask for them.
#include <stdexcept>
#include <string>
#include <vector>

#include "runner/scenario.h"
#include "tests/support/sim_test_pc.h"

namespace sim_test {
namespace {

class SimFaultsTest : public SimTest {
 protected:
  std::vector<sim::Millis> tick_times() const {
    std::vector<sim::Millis> times;
    for (const Message& m : messages_of(WM_TIMER)) times.push_back(m.time);
    return times;
  }
  /// Adds another program's window; its handle when it is a top-level window.
  HWND add(const std::string& id, const std::string& text, int task, bool no_task = false,
           bool survives = false, const std::string& parent = {}) {
    sim::WindowSpec spec;
    spec.id = id;
    spec.text = text;
    spec.task = task;
    spec.no_task = no_task;
    spec.survives = survives;
    spec.parent = parent;
    std::string error;
    EXPECT_TRUE(pc_->add_window(spec, &error)) << error;
    // The titles differ in each test: a top-level window is found by its own.
    return FindWindow(nullptr, text.c_str());
  }
};

// Only the calls named fail, counted from the first; a failed call leaves the timer ticking at
// its period, and the next call stops it.
TEST_F(SimFaultsTest, FailingKillTimerLeavesTheTimerRunning) {
  pc_->fail_kill_timer(1);
  std::vector<BOOL> results;
  script_.start = [](HWND hwnd) { SetTimer(hwnd, 50, 1000, nullptr); };
  pc_->at(2500, [&results] { results.push_back(KillTimer(FindWindow(nullptr, "Test"), 50)); });
  pc_->at(4500, [&results] { results.push_back(KillTimer(FindWindow(nullptr, "Test"), 50)); });
  boot_and_run(8000);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0], 0);
  EXPECT_NE(results[1], 0);
  EXPECT_EQ(tick_times(), (std::vector<sim::Millis>{1000, 2000, 3000, 4000}));
  EXPECT_EQ(times_of("killtimer failed"), std::vector<sim::Millis>{2500}) << trace_text();
}

struct PlacementCase {
  const char* name;
  bool fail_get, fail_set;
};

class SimPlacementFaultsTest : public SimFaultsTest,
                               public ::testing::WithParamInterface<PlacementCase> {};

// A failing call changes nothing: the window stays shown where it was.
TEST_P(SimPlacementFaultsTest, FailingCallReturnsZeroAndChangesNothing) {
  const PlacementCase& c = GetParam();
  if (c.fail_get)
    pc_->fail_placement(sim::SimPC::PlacementCall::Get);
  if (c.fail_set)
    pc_->fail_placement(sim::SimPC::PlacementCall::Set);
  BOOL got = -1, set = -1;
  bool visible_after = false;
  pc_->at(1000, [&] {
    HWND hwnd = FindWindow(nullptr, "Test");
    WINDOWPLACEMENT placement{};
    placement.length = 22;
    placement.rcNormalPosition = RECT{0, 0, 640, 400};
    got = GetWindowPlacement(hwnd, &placement);
    placement.length = 22;
    placement.flags = WPF_SETMINPOSITION;
    placement.ptMinPosition = POINT{640, 480};
    placement.showCmd = SW_HIDE;
    set = SetWindowPlacement(hwnd, &placement);
    visible_after = IsWindowVisible(hwnd) != 0;
  });
  boot_and_run(2000);
  EXPECT_EQ(got != 0, !c.fail_get);
  EXPECT_EQ(set != 0, !c.fail_set);
  EXPECT_EQ(visible_after, c.fail_set);
  EXPECT_EQ(times_of("show hide").size(), c.fail_set ? 0u : 1u) << trace_text();
  EXPECT_EQ(times_of("placement get failed").size(), c.fail_get ? 1u : 0u);
  EXPECT_EQ(times_of("placement set failed").size(), c.fail_set ? 1u : 0u);
}

const PlacementCase kPlacementCases[] = {
    {"None", false, false},
    {"Get", true, false},
    {"Set", false, true},
    {"Both", true, true},
};

INSTANTIATE_TEST_SUITE_P(Placement, SimPlacementFaultsTest, ::testing::ValuesIn(kPlacementCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One surviving window keeps its whole task; other tasks still end. Termination is traced
// either way.
TEST_F(SimFaultsTest, TaskWithASurvivorKeepsAllItsWindows) {
  std::vector<std::string> left;
  pc_->at(1000, [&] {
    HWND prompt = add("prompt", "MS-DOS Prompt", 7, false, true);
    add("other", "Prompt helper", 7);
    HWND editor = add("editor", "Notepad", 8);
    TerminateApp(GetWindowTask(prompt), 1);
    TerminateApp(GetWindowTask(editor), 1);
    for (const char* title : {"MS-DOS Prompt", "Prompt helper", "Notepad"})
      if (FindWindow(nullptr, title))
        left.push_back(title);
  });
  boot_and_run(2000);
  EXPECT_EQ(left, (std::vector<std::string>{"MS-DOS Prompt", "Prompt helper"}));
  EXPECT_EQ(texts_with("terminate "),
            (std::vector<std::string>{"terminate \"MS-DOS Prompt\"", "terminate \"Notepad\""}));
}

// A window without a task, and its children, answer 0; the window stays after a TerminateApp
// of task 0, and closes on WM_CLOSE as any other.
TEST_F(SimFaultsTest, WindowWithoutTaskAnswersZero) {
  HTASK top = 1, child = 1;
  bool after_terminate = false, after_close = true;
  pc_->at(1000, [&] {
    HWND prompt = add("prompt", "MS-DOS Prompt", 0, true);
    add("kid", "Child", 0, false, false, "prompt");
    top = GetWindowTask(prompt);
    child = GetWindowTask(GetWindow(prompt, GW_CHILD));
    TerminateApp(top, 1);
    after_terminate = FindWindow(nullptr, "MS-DOS Prompt") != 0;
    PostMessage(prompt, WM_CLOSE, 0, 0);
  });
  pc_->at(1500, [&] { after_close = FindWindow(nullptr, "MS-DOS Prompt") != 0; });
  boot_and_run(2000);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(child, 0);
  EXPECT_TRUE(after_terminate);
  EXPECT_FALSE(after_close);
  EXPECT_TRUE(texts_with("terminate ").empty()) << trace_text();
}

// A tick that ends prompts until none is found never comes back from a survivor: the PC ends
// the run with an error rather than hang. The same loop with a bound comes back and the ticks
// go on.
TEST_F(SimFaultsTest, ProgramThatLoopsInsideATickEndsTheRun) {
  for (int bound : {0, 16}) {
    SCOPED_TRACE(bound == 0 ? "unbounded" : "bounded");
    messages_.clear();
    make_pc(sim::Programs{&TestWinMain, nullptr, nullptr});
    add("prompt", "MS-DOS Prompt", 7, false, true);
    script_.start = [](HWND hwnd) { SetTimer(hwnd, 50, 1000, nullptr); };
    script_.on_message = [bound](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
      if (msg != WM_TIMER)
        return false;
      for (int i = 0; bound == 0 || i < bound; ++i) {
        HWND prompt = FindWindow(nullptr, "MS-DOS Prompt");
        if (!prompt)
          break;
        TerminateApp(GetWindowTask(prompt), 1);
      }
      return true;
    };
    if (bound == 0) {
      EXPECT_THROW(boot_and_run(5000), std::runtime_error);
    } else {
      EXPECT_EQ(boot_and_run(3500), 3500);
      EXPECT_EQ(tick_times(), (std::vector<sim::Millis>{1000, 2000, 3000}));
    }
  }
}

runner::Scenario parse(const std::string& text, std::vector<std::string>* errors) {
  return runner::parse_scenario(text, "t.scn", errors);
}

TEST(ScenarioFaultStatements, FormsAreRead) {
  std::vector<std::string> errors;
  runner::Scenario s = parse(
      "killtimerfail 3\n"
      "placementfail get\n"
      "placementfail set\n"
      "window a \"MS-DOS Prompt\" task=none survives stays\n"
      "window b \"Other\" task=none task=4\n"
      "start\n"
      "at 1s window c \"Late\" survives\n",
      &errors);
  ASSERT_TRUE(errors.empty()) << errors[0];
  ASSERT_EQ(s.setup.size(), 5u);
  EXPECT_EQ(s.setup[0].verb, runner::Verb::KillTimerFail);
  EXPECT_EQ(s.setup[0].number, 3);
  EXPECT_EQ(s.setup[1].verb, runner::Verb::PlacementFail);
  EXPECT_EQ(s.setup[1].text, "get");
  EXPECT_EQ(s.setup[2].text, "set");
  EXPECT_TRUE(s.setup[3].window.no_task);
  EXPECT_TRUE(s.setup[3].window.survives);
  EXPECT_TRUE(s.setup[3].window.stays);
  // The last task option counts.
  EXPECT_FALSE(s.setup[4].window.no_task);
  EXPECT_EQ(s.setup[4].window.task, 4);
  ASSERT_EQ(s.timeline.size(), 1u);
  EXPECT_TRUE(s.timeline[0].window.survives);
}

TEST(ScenarioFaultStatements, BadFormsAreRefusedWithTheirLine) {
  const struct {
    const char* text;
    int line;
    const char* message;
  } cases[] = {
      {"killtimerfail 0\nstart\n", 1, "bad call number"},
      {"killtimerfail\nstart\n", 1, "killtimerfail N"},
      {"killtimerfail 1 2\nstart\n", 1, "killtimerfail N"},
      {"placementfail\nstart\n", 1, "placementfail get|set"},
      {"placementfail both\nstart\n", 1, "placementfail get|set"},
      {"placementfail \"get\"\nstart\n", 1, "placementfail get|set"},
      {"placementfail get set\nstart\n", 1, "placementfail get|set"},
      {"start\nat 1s killtimerfail 2\n", 2, "set-up statement"},
      {"start\nplacementfail get\n", 2, "after start"},
      {"window a \"x\" task=nobody\nstart\n", 1, "bad task"},
      {"window a \"x\" survive\nstart\n", 1, "unknown window option"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> errors;
    parse(c.text, &errors);
    ASSERT_FALSE(errors.empty()) << c.text;
    EXPECT_EQ(errors[0].rfind("t.scn:" + std::to_string(c.line) + ": ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << c.text << " -> " << errors[0];
  }
}

}  // namespace
}  // namespace sim_test
