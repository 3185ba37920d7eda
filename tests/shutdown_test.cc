// The shutdown stages after a power failure, and whole outages from the mains going off to the
// supply switched off or Windows started again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim_context.h"
#include "tests/support/light_run.h"

namespace {

using light_test::Outcome;

// CTS goes on at 15 s; with UPSShutdowntime 0 the third fail sample, at 59 s, logs the failure
// and shows the warning. The stages follow one per sample: 74 s, 89 s, 104 s and 119 s.
constexpr int64_t kStage1 = 74000;
constexpr int64_t kStage2 = 89000;
constexpr int64_t kStage3 = 104000;
constexpr int64_t kStage4 = 119000;

const char kBase[] =
    "cwd C:\\\n"
    "ini MessageFunction=1\n"
    "ini UPSFunction=1\n"
    "ini UPSShutdowntime=0\n";

/// The stages on a desktop, with Windows refusing to end so the run goes on after stage 4.
Outcome run_stages(const std::string& setup, const std::string& timeline = "",
                   int64_t end = kStage4 + 1000) {
  return light_test::run(std::string(kBase) + "exitwindows refused\n" + setup +
                         "start\n"
                         "at 15s cts on\n" +
                         timeline + "end " + std::to_string(end) + "ms\n");
}

/// Where `text` first stands in the log, npos when it does not.
size_t log_at(const Outcome& o, const std::string& text) {
  return o.log.find(text);
}

TEST(Stages, ShutdownProgramMissingIsLoggedAndTheStagesGoOn) {
  Outcome o = run_stages("window w \"Write - LETTER.WRI\"\n");
  EXPECT_EQ(o.log_count("Preparing for system shutdown by executing batchrun.exe poweroff.wbt at "),
            1)
      << o.log;
  EXPECT_EQ(o.log_count("Failed to execute batchrun.exe\n"), 1);
  EXPECT_EQ(o.log_count("Closing Window: Write - LETTER.WRI\n"), 1);
}

TEST(Stages, ShutdownProgramStartedGivesNoFailure) {
  Outcome o = run_stages(
      "program backup.exe code=33\n"
      "ini UPSProgram=backup.exe\n"
      "ini UPSProgramargs=/all /quit\n"
      "ini UPSProgramdevice=C:\\DATA\n");
  EXPECT_EQ(o.log_count("Preparing for system shutdown by executing backup.exe /all /quit at "), 1)
      << o.log;
  EXPECT_EQ(o.log_count("Failed to execute"), 0) << o.log;
  // Program, arguments and directory reach the start apart, never joined into a command line.
  std::vector<light_test::Event> shell = o.events_of("shell ");
  ASSERT_EQ(shell.size(), 1u) << o.trace_text();
  EXPECT_EQ(shell[0].text, "shell \"backup.exe\" \"/all /quit\" \"C:\\\\DATA\" 33");
  EXPECT_EQ(shell[0].time, kStage1);
}

TEST(Stages, UnreadMessagesAreKeptWhenMessagesWait) {
  Outcome o = run_stages("window s \"Receive Status\"\n");
  EXPECT_NE(o.ini.find("Unreadmessages=1"), std::string::npos) << o.ini;
}

struct PromptCase {
  const char* name;
  const char* windows;
  int closed;
};

void PrintTo(const PromptCase& c, std::ostream* os) {
  *os << c.name;
}

const PromptCase kPromptCases[] = {
    {"NoPrompt", "", 0},
    {"OnePrompt", "window d1 \"MS-DOS Prompt\" task=7\n", 1},
    {"TwoPrompts", "window d1 \"MS-DOS Prompt\" task=7\nwindow d2 \"MS-DOS Prompt\" task=8\n", 2},
};

class PromptTest : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PromptTest, EachPromptIsEndedOnce) {
  const PromptCase& c = GetParam();
  Outcome o = run_stages(std::string(c.windows) + "window w \"Write - LETTER.WRI\"\n");
  EXPECT_EQ(o.log_count("Closing MS-DOS Prompt\n"), c.closed) << o.log;
  // An ended prompt is gone before the windows are asked to close.
  EXPECT_EQ(o.log_count("Closing Window: MS-DOS Prompt"), 0);
  EXPECT_EQ(o.log_count("Closing Window: Write - LETTER.WRI\n"), 1);
}

INSTANTIATE_TEST_SUITE_P(Stages, PromptTest, ::testing::ValuesIn(kPromptCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The prompt loop of one call is bounded; prompts beyond the bound are still asked to close
// with every other window, and stage 3 ends whatever stays.
TEST(Stages, PromptLoopIsBounded) {
  std::string prompts;
  for (int i = 1; i <= 20; ++i) {
    prompts +=
        "window d" + std::to_string(i) + " \"MS-DOS Prompt\" task=" + std::to_string(i) + "\n";
  }
  Outcome o = run_stages(prompts);
  EXPECT_EQ(o.log_count("Closing MS-DOS Prompt\n"), 16) << o.log;
  EXPECT_EQ(o.log_count("Closing Window: MS-DOS Prompt\n"), 4);
}

TEST(Stages, MainWindowAndSparedWindowsAreLeftAlone) {
  Outcome o = run_stages(
      "window untitled \"\" stays\n"
      "window pm \"Progman\" stays\n"
      "window nd \"Norton Desktop\" stays\n"
      "window owned \"Norton tools\" owner=nd stays\n"
      "window qa \"QuickAccess\" stays\n"
      "window write \"Write - LETTER.WRI\"\n");
  EXPECT_EQ(o.log_count("Closing Window: Vantrel"), 0) << o.log;
  EXPECT_EQ(o.log_count("Terminating Application: Vantrel"), 0);
  for (const char* spared : {"Progman", "Norton", "QuickAccess"}) {
    EXPECT_EQ(o.log_count(std::string("Closing Window: ") + spared), 0) << spared;
    EXPECT_EQ(o.log_count(std::string("Terminating Application: ") + spared), 0) << spared;
  }
  EXPECT_EQ(o.log_count("Closing Window: \n"), 0);
  EXPECT_EQ(o.log_count("Terminating Application: \n"), 0);
  EXPECT_EQ(o.log_count("Closing Window: Write - LETTER.WRI\n"), 1);
}

// The About box opened after the close requests shares the monitor's task; terminating it
// would end the monitor before it leaves Windows.
TEST(Stages, MonitorsOwnTaskIsNeverTerminated) {
  Outcome o = run_stages("", "at 95s user about\nat 110s user ok\n");
  EXPECT_EQ(o.log_count("Terminating Application: About"), 0) << o.log;
  EXPECT_EQ(o.events_of("exitwindows").size(), 1u) << o.trace_text();
  EXPECT_EQ(o.times_of("dtr 1"), std::vector<int64_t>{kStage4});
}

TEST(Stages, OnlyWindowsThatStayedAreTerminated) {
  Outcome o = run_stages(
      "window write \"Write - LETTER.WRI\"\n"
      "window stubborn \"Paintbrush - UNSAVED.BMP\" stays\n");
  size_t closing_write = log_at(o, "Closing Window: Write - LETTER.WRI\n");
  size_t closing_stubborn = log_at(o, "Closing Window: Paintbrush - UNSAVED.BMP\n");
  size_t terminating = log_at(o, "\nTerminating those applications whose windows did not close\n");
  size_t terminated = log_at(o, "Terminating Application: Paintbrush - UNSAVED.BMP\n");
  size_t killing = log_at(o, "Killing Windows & Power to UPS in 15 seconds\n");
  ASSERT_NE(closing_write, std::string::npos) << o.log;
  ASSERT_NE(closing_stubborn, std::string::npos);
  ASSERT_NE(terminating, std::string::npos);
  ASSERT_NE(terminated, std::string::npos);
  ASSERT_NE(killing, std::string::npos);
  EXPECT_LT(closing_stubborn, terminating);
  EXPECT_LT(terminating, terminated);
  EXPECT_LT(terminated, killing);
  EXPECT_EQ(o.log_count("Terminating Application: Write"), 0);
}

TEST(Stages, LongTitlesAndSettingsAreLoggedWhole) {
  std::string title = "Write - " + std::string(246, 'L');  // 254 characters
  std::string program(120, 'p');
  std::string args(120, 'a');
  Outcome o = run_stages("ini UPSProgram=" + program + "\nini UPSProgramargs=" + args +
                         "\nwindow long \"" + title + "\" stays\n");
  EXPECT_EQ(
      o.log_count("Preparing for system shutdown by executing " + program + " " + args + " at "), 1)
      << o.log;
  EXPECT_EQ(o.log_count("Failed to execute " + program + "\n"), 1);
  EXPECT_EQ(o.log_count("Closing Window: " + title + "\n"), 1);
  EXPECT_EQ(o.log_count("Terminating Application: " + title + "\n"), 1);
}

TEST(Stages, PercentSignsInTitlesAreLoggedLiterally) {
  Outcome o = run_stages("window report \"Report 100% %s %d done\" stays\n");
  EXPECT_EQ(o.log_count("Closing Window: Report 100% %s %d done\n"), 1) << o.log;
  EXPECT_EQ(o.log_count("Terminating Application: Report 100% %s %d done\n"), 1);
}

struct ExitCase {
  const char* name;
  const char* settings;
  const char* path;
  const char* args;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
  *os << c.name;
}

const ExitCase kExitCases[] = {
    {"DriveRoot", "", "C:\\TORVI.EXE", "COM4 OFF"},
    {"Subdirectory", "dir C:\\VANTREL\nini Directory=C:\\VANTREL\n", "C:\\VANTREL\\TORVI.EXE",
     "COM4 OFF"},
    {"EmptyDirectory", "ini Directory=\n", "\\TORVI.EXE", "COM4 OFF"},
    {"ComportTwo", "ini Comport=2\n", "C:\\TORVI.EXE", "COM2 OFF"},
    {"ComportOne", "ini Comport=1\n", "C:\\TORVI.EXE", "COM1 OFF"},
};

class ExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitTest, TorviPathAndArguments) {
  const ExitCase& c = GetParam();
  Outcome o = run_stages(c.settings);
  std::string exit = std::string("exitwindows ") + sim::quoted(c.path) + " " + sim::quoted(c.args);
  std::vector<light_test::Event> exits = o.events_of("exitwindows");
  ASSERT_EQ(exits.size(), 1u) << o.trace_text();
  EXPECT_EQ(exits[0].text.substr(0, exit.size()), exit);
  EXPECT_EQ(exits[0].time, kStage4);
}

INSTANTIATE_TEST_SUITE_P(Stages, ExitTest, ::testing::ValuesIn(kExitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A path that does not fit a 132-byte text is handed on whole, never cut to name another file.
TEST(Stages, LongDirectoryIsNotCut) {
  std::string directory = "C:\\" + std::string(128, 'D');  // 131 characters
  Outcome o = run_stages("ini Directory=" + directory + "\n");
  std::vector<light_test::Event> exits = o.events_of("exitwindows");
  ASSERT_EQ(exits.size(), 1u) << o.trace_text();
  std::string exit = "exitwindows " + sim::quoted(directory + "\\TORVI.EXE") + " ";
  EXPECT_EQ(exits[0].text.substr(0, exit.size()), exit);
  EXPECT_EQ(o.times_of("dtr 1"), std::vector<int64_t>{kStage4});
}

// The simulated PC numbers windows from 0x2000 (8192) in the order they are made, so the
// first window of the scenario has the handle the shutdown program's start returns here: the
// test of stage 2 finds it a window for as long as it lives.
const char kProgramWithWindow[] =
    "window batch \"Batch Runner - POWEROFF.WBT\" stays\n"
    "program batchrun.exe code=8192\n"
    "window w \"Write - LETTER.WRI\"\n";

TEST(Stages, WaitsForTheShutdownProgramWhileItRuns) {
  Outcome o = run_stages(kProgramWithWindow, "at 100s destroy batch\n");
  std::vector<int64_t> closing;
  for (const light_test::Event& e : o.events) {
    if (e.text.find("Closing Window: Write - LETTER.WRI") != std::string::npos)
      closing.push_back(e.time);
  }
  EXPECT_EQ(closing, std::vector<int64_t>{kStage3}) << o.trace_text();
}

TEST(Stages, WaitForTheShutdownProgramIsBounded) {
  // Four waiting calls at most, one minute of a running-down battery; then the windows are
  // closed all the same, the shutdown program's own included.
  Outcome o = run_stages(kProgramWithWindow, "", kStage4 + 61000);
  std::vector<int64_t> closing;
  for (const light_test::Event& e : o.events) {
    if (e.text.find("Closing Window: Write - LETTER.WRI") != std::string::npos)
      closing.push_back(e.time);
  }
  EXPECT_EQ(closing, std::vector<int64_t>{kStage2 + 4 * 15000}) << o.trace_text();
  EXPECT_EQ(o.log_count("Closing Window: Batch Runner - POWEROFF.WBT\n"), 1) << o.log;
  EXPECT_EQ(o.events_of("exitwindows").size(), 1u);
}

// In both line modes: through the serial driver the port was closed at stage 3, yet DTR must
// still reach the supply and the samples after it must still see CTS.
TEST(Stages, RefusedExitRaisesDtrAndStartsAgainAtTheNextFailSample) {
  for (const char* mode : {"ini WindowsIO=0\n", "ini WindowsIO=1\n"}) {
    Outcome o =
        run_stages(std::string(mode) + "window w \"Write - LETTER.WRI\"\n", "", kStage4 + 31000);
    EXPECT_EQ(o.times_of("dtr 1"), std::vector<int64_t>{kStage4}) << mode << o.trace_text();
    // The next sample still finds the supply on battery: the warning again, then stage 1.
    std::vector<int64_t> preparing;
    for (const light_test::Event& e : o.events) {
      if (e.text.find("Preparing for system shutdown") != std::string::npos) {
        preparing.push_back(e.time);
      }
    }
    EXPECT_EQ(preparing, (std::vector<int64_t>{kStage1, kStage4 + 30000})) << mode;
  }
}

// The mains came back during the stages and Windows refused to end: DTR went up at stage 4.
// Once the mains is confirmed stable, the request is withdrawn, in both line modes, so that the
// next outage does not find the supply told to switch off.
TEST(Stages, DtrDropsWhenTheMainsIsStableAfterARefusedExit) {
  constexpr int64_t kRestored = kStage4 + 4 * 15000;
  for (const char* mode : {"ini WindowsIO=0\n", "ini WindowsIO=1\n"}) {
    Outcome o = run_stages(mode, "at 80s cts off\n", kRestored + 1000);
    EXPECT_EQ(o.times_of("dtr 1"), std::vector<int64_t>{kStage4}) << mode << o.trace_text();
    EXPECT_EQ(o.times_of("dtr 0"), std::vector<int64_t>{kRestored}) << mode << o.trace_text();
    EXPECT_EQ(o.log_count("Power restored and stable by"), 1) << mode << o.log;
  }
}

TEST(Stages, MainWindowClosedDuringTheStagesEndsTheShutdown) {
  for (int64_t close_at : {kStage2 + 5000, kStage3 + 5000}) {
    Outcome o = run_stages("window w \"Write - LETTER.WRI\"\n",
                           "at " + std::to_string(close_at) + "ms user close\n");
    EXPECT_TRUE(o.events_of("exitwindows").empty()) << o.trace_text();
    EXPECT_TRUE(o.times_of("dtr 1").empty());
    EXPECT_EQ(o.log_count("Closing Window: Write - LETTER.WRI\n"), 1);
    if (close_at < kStage3) {
      EXPECT_EQ(o.log_count("Terminating those applications"), 0);
    }
  }
}

TEST(Stages, MainsBackDuringTheStagesChangesNothing) {
  Outcome o = run_stages("", "at 80s cts off\n");
  EXPECT_EQ(o.log_count("Power restored"), 0) << o.log;
  EXPECT_EQ(o.events_of("exitwindows").size(), 1u);
}

/// A whole outage: the mains goes off at 15 s and Windows may end.
Outcome run_outage(const std::string& timeline) {
  return light_test::run(std::string(kBase) +
                         "ini Comport=2\n"
                         "file C:\\TORVI.EXE \"MZ\"\n"
                         "window w \"Write - LETTER.WRI\"\n"
                         "window stubborn \"Paintbrush - UNSAVED.BMP\" stays\n"
                         "window d1 \"MS-DOS Prompt\" task=7\n"
                         "start\n"
                         "at 15s mains off\n" +
                         timeline);
}

TEST(Outage, FromMainsOffToThePowerOff) {
  Outcome o = run_outage("end 10m\n");
  std::vector<int64_t> off = o.times_of("power off");
  ASSERT_EQ(off.size(), 1u) << o.trace_text();
  // TORVI counts down ten seconds, then raises DTR with RTS, and the supply goes off.
  EXPECT_GE(off[0], kStage4 + 10000);
  EXPECT_LE(off[0], kStage4 + 11000);
  EXPECT_FALSE(o.times_of("dtr 1").empty());
  EXPECT_EQ(o.log_count("Power restored"), 0);

  // Every message of the shutdown reached the file, in order.
  const char* const in_order[] = {
      "**********************  Power failed on ",
      "Preparing for system shutdown by executing batchrun.exe poweroff.wbt at ",
      "Failed to execute batchrun.exe\n",
      "Closing MS-DOS Prompt\n",
      "Closing Window: Write - LETTER.WRI\n",
      "Closing Window: Paintbrush - UNSAVED.BMP\n",
      "\nTerminating those applications whose windows did not close\n",
      "Terminating Application: Paintbrush - UNSAVED.BMP\n",
      "Killing Windows & Power to UPS in 15 seconds\n",
  };
  size_t at = 0;
  for (const char* text : in_order) {
    size_t found = o.log.find(text, at);
    ASSERT_NE(found, std::string::npos) << text << "\n" << o.log;
    at = found + 1;
  }
}

TEST(Outage, MainsBackBeforeTorviSwitchesOffRestartsWindows) {
  Outcome o = run_outage("at " + std::to_string(kStage4 + 5000) + "ms mains on\nend 4m\n");
  EXPECT_TRUE(o.times_of("power off").empty()) << o.trace_text();
  EXPECT_EQ(o.log_count("\n*** System booted or Vantrel.exe restarted at "), 2) << o.log;
  // The restarted monitor's banner follows the last message of the shutdown.
  EXPECT_LT(o.log.find("Killing Windows & Power to UPS in 15 seconds\n"),
            o.log.rfind("*** System booted or Vantrel.exe restarted at "));
}

}  // namespace
