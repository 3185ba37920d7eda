// Disk and file faults as scenarios: a disk that fills while the log grows and frees again, a
// settings file that cannot be read or is a folder, a log file that is a folder or read-only,
// and a full disk when the unread-messages flag is written at the stop. Each is checked on the
// trace and on the files the run leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runner/scenario.h"
#include "runner/scenario_lex.h"
#include "runner/scenario_run.h"
#include "tests/support/temp_folder.h"
#include "tests/support/trace_recorder.h"

namespace {

namespace fs = std::filesystem;

using Event = support::TraceEvent;

/// A run on a disk folder of its own, kept until the test ends so that its files can be read.
class DiskFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = std::make_unique<support::TempFolder>();
    ASSERT_FALSE(temp_->path().empty());
    folder_ = temp_->path();
  }
  void TearDown() override { temp_.reset(); }

  void run(const std::string& scenario) {
    runner::RunOptions options;
    options.disk_dir = folder_.string();
    result_ = runner::run_scenario(scenario, "case.scn", options);
    for (const std::string& error : result_.errors) ADD_FAILURE() << error;
    events_.clear();
    for (const std::string& line : result_.trace) {
      size_t blank = line.find(' ');
      events_.push_back({std::strtoll(line.c_str(), nullptr, 10), line.substr(blank + 1)});
    }
  }

  /// The texts of the events `kind "..."` (log, stderr), unquoted, with their times.
  std::vector<Event> texts(const std::string& kind) const {
    std::vector<Event> found;
    const std::string head = kind + " \"";
    for (const Event& e : events_) {
      if (e.text.rfind(head, 0) != 0 || e.text.back() != '"')
        continue;
      std::string inside = e.text.substr(head.size(), e.text.size() - head.size() - 1);
      std::string text, error;
      EXPECT_TRUE(runner::unescape(inside, &text, &error)) << e.text;
      found.push_back({e.time, text});
    }
    return found;
  }
  bool traced(const std::string& text) const {
    for (const Event& e : events_)
      if (e.text == text)
        return true;
    return false;
  }

  fs::path host(const std::string& relative) const { return folder_ / relative; }
  std::string bytes(const std::string& relative) const {
    return support::read_bytes(host(relative));
  }

  /// The temporary files a profile rewrite left beside VANTREL.INI.
  std::vector<std::string> ini_leftovers() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(host("WINDOWS"))) {
      std::string name = entry.path().filename().string();
      if (name.rfind("VANTREL.INI.", 0) == 0)
        found.push_back(name);
    }
    return found;
  }

  std::unique_ptr<support::TempFolder> temp_;  ///< fresh at each SetUp
  fs::path folder_;
  runner::RunResult result_;
  std::vector<Event> events_;
};

const char kLogLost[] =
    "cannot write C:\\VANTREL.LOG: No space left on device; what is written there is lost until "
    "writing works again";
const char kIniLost[] =
    "cannot write C:\\WINDOWS\\VANTREL.INI: No space left on device; what is written there is "
    "lost until writing works again";
const char kLogAgain[] = "writing C:\\VANTREL.LOG works again";

/// The report of an INI that is there but cannot be read, for `reason`.
std::string ini_unreadable(const std::string& reason) {
  return "cannot read C:\\WINDOWS\\VANTREL.INI: " + reason +
         "; its settings are taken as their defaults";
}

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += '\r';
    out += c;
  }
  return out;
}

TEST_F(DiskFaults, LogFillsTheDiskLosesWholeMessagesReportsOnceAndResumesWhenFreed) {
  // Verbose logs "LED is now RED\n" or "LED is now GREEN\n" at every tick of the start-up
  // blink (1 s) and then every 3 s. At 10 s 40 bytes are left: the messages of 10 s (16 bytes
  // with CR LF) and 11 s (18) fit, the one of 12 s does not (16 of 6 bytes).
  run("cwd C:\\\n"
      "ini Verbose=1\n"
      "start\n"
      "at 10s disk room 40\n"
      "at 30s disk free\n"
      "at 40s user close\n");
  const std::vector<Event> said = texts("stderr");
  ASSERT_EQ(said.size(), 2u) << "the loss is reported once, and once its end";
  EXPECT_EQ(said[0].time, 12000);
  EXPECT_EQ(said[0].text, kLogLost);
  EXPECT_GT(said[1].time, 30000);
  EXPECT_EQ(said[1].text, kLogAgain);

  std::string kept;
  int lost = 0, after_free = 0;
  for (const Event& e : texts("log")) {
    if (e.time >= 12000 && e.time < 30000) {
      ++lost;
      continue;
    }
    after_free += e.time > 30000;
    kept += e.text;
  }
  EXPECT_GE(lost, 3);
  EXPECT_GE(after_free, 3) << "logging resumes once there is room";
  // Nothing torn: the file is exactly the messages that fitted, whole.
  EXPECT_EQ(bytes("VANTREL.LOG"), crlf(kept));
}

TEST_F(DiskFaults, FullDiskFromTheSetUpLeavesTheOldLogAsItWasAndStartsAnyway) {
  run("cwd C:\\\n"
      "file C:\\VANTREL.LOG \"earlier run\\r\\n\"\n"
      "ini Verbose=1\n"
      "disk full\n"
      "start\n"
      "at 5s user close\n");
  EXPECT_TRUE(traced("log \"LED is now RED\\n\""));
  // The log's loss is said once; the stop's rewrite of Unreadmessages is refused too.
  const std::vector<Event> said = texts("stderr");
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0].text, kLogLost);
  EXPECT_EQ(said[1].time, 5000);
  EXPECT_EQ(said[1].text, kIniLost);
  EXPECT_EQ(bytes("VANTREL.LOG"), "earlier run\r\n");
}

struct IniFault {
  const char* name;
  const char* statement;  ///< the fault, in the set-up or on the timeline
  bool folder;            ///< a folder stands where the file was
  const char* reason;     ///< why the file cannot be read
};

class UnreadableIni : public DiskFaults, public ::testing::WithParamInterface<IniFault> {};

TEST_P(UnreadableIni, DefaultsAreUsedSaidOnceAndTheFileIsLeftAlone) {
  const IniFault& fault = GetParam();
  // Verbose and the power watch are on in the file; with the defaults both are off, the
  // port is COM4 and nothing is logged but the banner.
  run(std::string("cwd C:\\\n"
                  "ini Verbose=1\n"
                  "ini UPSFunction=1\n"
                  "ini Comport=2\n"
                  "ini Unreadmessages=1\n") +
      fault.statement +
      "\nstart\n"
      "at 10s user close\n");
  const std::vector<Event> said = texts("stderr");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].time, 0);
  EXPECT_EQ(said[0].text, ini_unreadable(fault.reason));
  EXPECT_EQ(texts("log").size(), 1u) << "only the banner: Verbose is off";
  EXPECT_FALSE(traced("dtr 1"));
  if (fault.folder) {
    EXPECT_TRUE(fs::is_directory(host("WINDOWS/VANTREL.INI")));
    EXPECT_TRUE(fs::is_empty(host("WINDOWS/VANTREL.INI")));
  } else {
    EXPECT_EQ(bytes("WINDOWS/VANTREL.INI"),
              "[vantrel]\r\nVerbose=1\r\nUPSFunction=1\r\nComport=2\r\nUnreadmessages=1\r\n");
  }
  EXPECT_TRUE(ini_leftovers().empty());
}

const IniFault kIniFaults[] = {
    {"Unreadable", "unreadable C:\\WINDOWS\\VANTREL.INI", false, "Permission denied"},
    {"Folder", "folder C:\\WINDOWS\\VANTREL.INI", true, "Is a directory"},
};

INSTANTIATE_TEST_SUITE_P(Faults, UnreadableIni, ::testing::ValuesIn(kIniFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiskFaults, IniMadeUnreadableWhileRunningIsNotRewrittenAtTheStop) {
  run("cwd C:\\\n"
      "ini Unreadmessages=0\n"
      "window rs \"Receive Status\"\n"
      "start\n"
      "at 5s unreadable C:\\WINDOWS\\VANTREL.INI\n"
      "at 10s user close\n");
  EXPECT_EQ(bytes("WINDOWS/VANTREL.INI"), "[vantrel]\r\nUnreadmessages=0\r\n");
  EXPECT_TRUE(texts("stderr").empty()) << "the settings were read before the fault";
}

struct LogFault {
  const char* name;
  const char* setup;
  const char* left;  ///< what C:\VANTREL.LOG holds after the run; null: a folder
};

class LogCannotOpen : public DiskFaults, public ::testing::WithParamInterface<LogFault> {};

TEST_P(LogCannotOpen, StartFailsWithTheLogErrorAndLeavesTheFile) {
  const LogFault& fault = GetParam();
  run(std::string("cwd C:\\\n") + fault.setup + "start\n");
  EXPECT_TRUE(traced("box \"Fatal Error\" \"Couldn't open Log file: VANTREL.LOG\""));
  EXPECT_TRUE(texts("log").empty());
  if (fault.left == nullptr) {
    EXPECT_TRUE(fs::is_directory(host("VANTREL.LOG")));
  } else {
    EXPECT_EQ(bytes("VANTREL.LOG"), fault.left);
  }
}

const LogFault kLogFaults[] = {
    {"Folder", "folder C:\\VANTREL.LOG\n", nullptr},
    {"ReadOnly", "file C:\\VANTREL.LOG \"old\\r\\n\"\nattrib C:\\VANTREL.LOG readonly\n",
     "old\r\n"},
    {"Unreadable", "file C:\\VANTREL.LOG \"old\\r\\n\"\nunreadable C:\\VANTREL.LOG\n", "old\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Faults, LogCannotOpen, ::testing::ValuesIn(kLogFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// The flush after the message of 6 s writes it to the file; reopening it then fails, which is
// said once, and each message and flush try again. A file writable again gets the next message
// (the light's at 17 s), which is said once too; a folder left in place loses the rest quietly.
// Nothing stops the monitor.
struct PassingLogFault {
  const char* name;
  const char* fault;    ///< the statement at 5.5 s
  const char* mend;     ///< the statement at 14.5 s, or null
  const char* reason;   ///< the errno text of the failed reopen
};

class LogLostWhileRunning : public DiskFaults,
                            public ::testing::WithParamInterface<PassingLogFault> {};

TEST_P(LogLostWhileRunning, LossAndRecoveryAreSaidOnceAndTheFileIsTriedAgain) {
  const PassingLogFault& c = GetParam();
  std::string scenario =
      "cwd C:\\\nini Verbose=1\nini MessageFunction=1\nstart\nat 5500ms " + std::string(c.fault) + "\n";
  if (c.mend)
    scenario += "at 14500ms " + std::string(c.mend) + "\n";
  run(scenario + "at 20s user close\n");
  const std::vector<Event> said = texts("stderr");
  ASSERT_EQ(said.size(), c.mend ? 2u : 1u);
  EXPECT_EQ(said[0].time, 6000);
  EXPECT_EQ(said[0].text, "cannot write C:\\VANTREL.LOG: " + std::string(c.reason) +
                              "; what is written there is lost until writing works again");
  if (c.mend) {
    EXPECT_EQ(said[1].time, 17000);
    EXPECT_EQ(said[1].text, kLogAgain);
    // What came while the file was lost is in the view only; before and after, in the file.
    EXPECT_EQ(texts("log").back().time, 20000);
    std::string expected;
    for (const Event& e : texts("log"))
      if (e.time <= 6000 || e.time >= 17000)
        expected += crlf(e.text);
    EXPECT_EQ(bytes("VANTREL.LOG"), expected);
  } else {
    EXPECT_TRUE(fs::is_directory(host("VANTREL.LOG")));
  }
  EXPECT_TRUE(traced("exit 0"));
}

const PassingLogFault kPassingLogFaults[] = {
    {"ReadOnlyForAWhile", "attrib C:\\VANTREL.LOG readonly", "attrib C:\\VANTREL.LOG normal",
     "Permission denied"},
    {"FolderInItsPlace", "folder C:\\VANTREL.LOG", nullptr, "Is a directory"},
};

INSTANTIATE_TEST_SUITE_P(Faults, LogLostWhileRunning, ::testing::ValuesIn(kPassingLogFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiskFaults, FullDiskAtTheStopKeepsTheOldIniWhole) {
  // A "Receive Status" window makes messages wait: the stop writes Unreadmessages=1, which
  // the full disk refuses. Without the fault the same run writes it.
  const std::string ini = "[vantrel]\r\nUnreadmessages=0\r\nComport=2\r\n";
  const std::string scenario_head =
      "cwd C:\\\nfile C:\\WINDOWS\\VANTREL.INI " +
      std::string("\"[vantrel]\\r\\nUnreadmessages=0\\r\\nComport=2\\r\\n\"\n") +
      "window rs \"Receive Status\"\nstart\n";
  run(scenario_head + "at 9s disk full\nat 10s user close\n");
  EXPECT_EQ(bytes("WINDOWS/VANTREL.INI"), ini);
  EXPECT_TRUE(ini_leftovers().empty());
  const std::vector<Event> said = texts("stderr");
  ASSERT_EQ(said.size(), 1u) << "the refused rewrite is reported";
  EXPECT_EQ(said[0].text, kIniLost);

  TearDown();
  SetUp();
  run(scenario_head + "at 10s user close\n");
  EXPECT_EQ(bytes("WINDOWS/VANTREL.INI"), "[vantrel]\r\nUnreadmessages=1\r\nComport=2\r\n");
}

TEST(DiskFaultStatements, FormsAreRead) {
  std::vector<std::string> errors;
  runner::Scenario s = runner::parse_scenario(
      "disk room 100\n"
      "unreadable C:\\WINDOWS\\VANTREL.INI\n"
      "start\n"
      "at 1s disk full\n"
      "at 2s disk free\n"
      "at 3s folder C:\\VANTREL.LOG\n",
      "t.scn", &errors);
  ASSERT_TRUE(errors.empty()) << errors[0];
  ASSERT_EQ(s.setup.size(), 2u);
  EXPECT_EQ(s.setup[0].verb, runner::Verb::Disk);
  EXPECT_EQ(s.setup[0].number, 100);
  EXPECT_EQ(s.setup[1].verb, runner::Verb::Unreadable);
  EXPECT_EQ(s.setup[1].name, "C:\\WINDOWS\\VANTREL.INI");
  ASSERT_EQ(s.timeline.size(), 3u);
  EXPECT_EQ(s.timeline[0].number, 0);
  EXPECT_EQ(s.timeline[1].number, -1);
  EXPECT_EQ(s.timeline[2].verb, runner::Verb::Folder);
}

TEST(DiskFaultStatements, BadFormsAreRefusedWithTheirLine) {
  const struct {
    const char* text;
    int line;
    const char* message;
  } cases[] = {
      {"disk\nstart\n", 1, "disk full|free"},
      {"disk empty\nstart\n", 1, "disk full|free"},
      {"disk full now\nstart\n", 1, "disk full|free"},
      {"disk room\nstart\n", 1, "disk room N"},
      {"disk room -1\nstart\n", 1, "bad room"},
      {"disk room 4294967296\nstart\n", 1, "bad room"},
      {"unreadable\nstart\n", 1, "unreadable|folder PATH"},
      {"folder C:\\A C:\\B\nstart\n", 1, "unreadable|folder PATH"},
      {"start\ndisk full\n", 2, "after start"},
      {"start\nunreadable C:\\A\n", 2, "after start"},
      {"start\noutside C:\\UP\n", 2, "after start"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> errors;
    runner::parse_scenario(c.text, "t.scn", &errors);
    ASSERT_FALSE(errors.empty()) << c.text;
    EXPECT_EQ(errors[0].rfind("t.scn:" + std::to_string(c.line) + ": ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << c.text << " -> " << errors[0];
  }
}

TEST_F(DiskFaults, UnreadableNeedsAFile) {
  runner::RunOptions options;
  options.disk_dir = folder_.string();
  runner::RunResult result =
      runner::run_scenario("unreadable C:\\NOTHERE.TXT\nstart\n", "case.scn", options);
  EXPECT_EQ(result.exit_status, 2);
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0], "case.scn:1: there is no file C:\\NOTHERE.TXT");
}

TEST_F(DiskFaults, OutsideNamesAFolderNotAFile) {
  runner::RunOptions options;
  options.disk_dir = folder_.string();
  runner::RunResult result = runner::run_scenario(
      "file C:\\UP\\A.TXT \"a\"\noutside C:\\UP\\A.TXT\nstart\n", "case.scn", options);
  EXPECT_EQ(result.exit_status, 2);
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0], "case.scn:2: C:\\UP\\A.TXT is a file");
  result = runner::run_scenario("outside C:\\UP\noutside C:\\NEW\nstart\nend 1s\n", "case.scn",
                                options);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(result.errors.empty());
}

}  // namespace
