// vantrel-sim's own behaviour: its errors, its command line, the trace, the disk and the picture.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "runner/scenario.h"
#include "runner/scenario_run.h"
#include "runner/svg_timeline.h"
#include "tests/support/temp_folder.h"

namespace runner {
namespace {

namespace fs = std::filesystem;

/// A folder of this test's own, removed at the end.
using ScratchDir = support::TempFolder;

// Looks for `wanted` anywhere inside a line, not for an equal line, so callers pass just the part
// of a message they rely on. An empty `wanted` matches the first line there is; an empty list
// gives false.
bool has_line(const std::vector<std::string>& lines, const std::string& wanted) {
  for (const std::string& line : lines) {
    if (line.find(wanted) != std::string::npos)
      return true;
  }
  return false;
}

// One scenario text that must be refused. `line` is the line number, counted from 1, that the
// first error has to carry; `name` only labels a failed check.
struct BadScenario {
  const char* name;
  const char* text;
  int line;
};

TEST(RunnerErrors, ScenarioErrorsStopBeforeAnythingRuns) {
  const BadScenario cases[] = {
      {"bad statement", "start\nat 1s user close\nfly away\nend 5s\n", 3},
      {"bad time", "start\nat 3 minutes cts on\n", 2},
      {"missing quote", "window w \"BitFax\nstart\n", 1},
      {"after end", "start\nend 10s\nat 20s cts on\n", 3},
      {"set-up after start", "start\nini Comport=1\n", 2},
      {"unknown window", "start\nat 1s text nobody \"x\"\n", 2},
      {"overflowing time", "start\nend 99999999999999999999999h\n", 2},
      {"empty file", "", 1},
      {"quote inside a key", "ini \"Com\"port=2\nstart\n", 1},
  };
  for (const BadScenario& c : cases) {
    RunResult r = run_scenario(c.text, "bad.scn", RunOptions{});
    EXPECT_EQ(r.exit_status, 2) << c.name;
    // Has to be an ASSERT: the next check reads errors[0], which does not exist in an empty list.
    ASSERT_FALSE(r.errors.empty()) << c.name;
    EXPECT_EQ(r.errors[0].rfind("bad.scn:" + std::to_string(c.line) + ": ", 0), 0u)
        << c.name << ": " << r.errors[0];
    EXPECT_TRUE(r.trace.empty()) << c.name << ": the run must not have started";
  }
}

// These inputs must come back as ordinary errors with status 2. The line number is left open,
// since only the file name at the front is compared.
TEST(RunnerErrors, HostileBytesNeverCrash) {
  std::string binary;
  // 7919 is odd, so any 256 neighbouring values of `i` give all 256 byte values once, NUL and line
  // feed among them. It starts 13, 252, and so on. The largest product is about 519 million, which
  // fits a 32-bit int.
  for (int i = 0; i < 65536; ++i) binary += static_cast<char>((i * 7919 + 13) & 0xFF);
  // The length 14 counts the NUL and both line feeds. Without it the string would be built from a
  // C string and stop at the NUL, leaving just "start". The two inputs of 1 << 20 characters are a
  // megabyte with no line break inside.
  const std::string inputs[] = {
      binary,
      std::string(1 << 20, 'A'),
      "start\n" + std::string(1 << 20, '"'),
      std::string("start\0\nend 1s\n", 14),
      "start\nat 1s file C:\\A \"\\x\"\n",
  };
  for (const std::string& input : inputs) {
    RunResult r = run_scenario(input, "junk.scn", RunOptions{});
    EXPECT_EQ(r.exit_status, 2);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.errors[0].rfind("junk.scn:", 0), 0u);
  }
}

TEST(RunnerErrors, SetUpThePcRefusesIsAnError) {
  RunResult r = run_scenario("dir C:\\OK\nattrib C:\\NOTHERE.TXT hidden\nstart\nend 1s\n", "s.scn",
                             RunOptions{});
  EXPECT_EQ(r.exit_status, 2);
  ASSERT_FALSE(r.errors.empty());
  EXPECT_EQ(r.errors[0].rfind("s.scn:2: ", 0), 0u) << r.errors[0];
  EXPECT_TRUE(r.trace.empty());
}

// The folder named by `cwd` is looked for after all set-up statements, so `dir` may follow `cwd`.
// When it is missing, the error goes back to the line of the `cwd` statement, here 1.
TEST(RunnerErrors, AWorkingDirectoryMustBeAFolderOnceTheSetUpIsDone) {
  RunResult missing = run_scenario("cwd C:\\TEMP\nstart\nend 1s\n", "c.scn", RunOptions{});
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_TRUE(has_line(missing.errors, "c.scn:1: no folder C:\\TEMP on the simulated disk"));
  EXPECT_TRUE(missing.trace.empty());
  // A folder that a later set-up statement makes is there when the run starts.
  RunResult made =
      run_scenario("cwd C:\\TEMP\ndir C:\\TEMP\nstart\nend 1s\n", "c.scn", RunOptions{});
  EXPECT_EQ(made.exit_status, 0) << (made.errors.empty() ? "" : made.errors[0]);
}

TEST(RunnerErrors, DiskThatIsNoFolderIsRefused) {
  ScratchDir dir;
  std::string file = dir.path() + "/plain-file";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the run looks at it.
  std::ofstream(file) << "not a drive";
  RunOptions options;
  options.disk_dir = file;
  RunResult r = run_scenario("start\nend 1s\n", "d.scn", options);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_TRUE(has_line(r.errors, "cannot use " + file + " as drive C:"));
  EXPECT_TRUE(r.trace.empty());
  // A refusal must leave the user's file as it was, so its bytes are read back.
  EXPECT_EQ(support::read_bytes(file), "not a drive");
}

TEST(RunnerRun, TraceLinesAreTimeBlankEvent) {
  RunResult r = run_scenario("start\nend 10s\n", "t.scn", RunOptions{});
  ASSERT_EQ(r.exit_status, 0) << (r.errors.empty() ? "" : r.errors[0]);
  ASSERT_FALSE(r.trace.empty());
  // A time without leading zeros, one blank, then an event that starts with a small letter.
  // regex_match has to cover the whole line, and the dot does not match a line break, so an event
  // holding a raw line feed fails too.
  const std::regex form("(0|[1-9][0-9]*) [a-z].*");
  long previous = 0;
  for (const std::string& line : r.trace) {
    EXPECT_TRUE(std::regex_match(line, form)) << line;
    // stol stops at the blank after the number, so the whole line can be passed: "0 timer 3000"
    // gives 0.
    long time = std::stol(line);
    // Equal times are allowed, since several events can fall in the same millisecond. Only a step
    // backwards is an error.
    EXPECT_GE(time, previous) << line;
    EXPECT_LE(time, 10000) << line;
    previous = time;
  }
  EXPECT_TRUE(has_line(r.trace, "0 timer 3000"));
  EXPECT_EQ(r.end_time, 10000);
}

// A scenario read once and run again and again (as a fuzz target runs one for every input)
// runs each time as its text does, each on a fresh drive: the same trace, warnings and screen.
TEST(RunnerRun, AParsedScenarioRunsAgainAsItsText) {
  const char* texts[] = {
      "scenarios/demo.scn",
      "scenarios/examples/power_restored.scn",
      "scenarios/examples/restart_windows.scn",
  };
  for (const char* file : texts) {
    std::ifstream in(std::string(VANTREL_SOURCE_DIR) + "/" + file, std::ios::binary);
    // The extra parentheses round the first iterator are needed: without them the compiler reads
    // this line as the declaration of a function called `text`.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty()) << file;
    std::vector<std::string> errors;
    // Parsed once, outside the loop, so that both runs below share this object. Anything a run
    // changed in it would show up as a difference in the second.
    const Scenario scenario = parse_scenario(text, file, &errors);
    ASSERT_TRUE(errors.empty()) << file;
    RunOptions options;
    // The full trace and the screen are switched on so that the comparison covers as much of the
    // run as possible.
    options.trace_all = true;
    options.screen = true;
    const RunResult want = run_scenario(text, file, options);
    ASSERT_EQ(want.exit_status, 0) << file;
    for (int run = 0; run < 2; ++run) {
      const RunResult got = run_parsed(scenario, file, options);
      EXPECT_EQ(got.exit_status, want.exit_status) << file << " run " << run;
      EXPECT_EQ(got.trace, want.trace) << file << " run " << run;
      EXPECT_EQ(got.warnings, want.warnings) << file << " run " << run;
      EXPECT_EQ(got.screen, want.screen) << file << " run " << run;
      EXPECT_EQ(got.end_time, want.end_time) << file << " run " << run;
    }
  }
}

TEST(RunnerRun, TraceAllAddsDetailToTheDefaultEvents) {
  const std::string text = "ini WindowsIO=1\nstart\nat 2s cts on\nend 20s\n";
  RunResult plain = run_scenario(text, "t.scn", RunOptions{});
  RunOptions all_options;
  all_options.trace_all = true;
  RunResult all = run_scenario(text, "t.scn", all_options);
  ASSERT_EQ(plain.exit_status, 0);
  ASSERT_EQ(all.exit_status, 0);
  EXPECT_GT(all.trace.size(), plain.trace.size());
  // Every default line is in the full trace, in the same order.
  size_t at = 0;
  // One pass forward through the full trace. `at` never goes back, so a default line that stands
  // only before the place already reached runs `at` to the end and fails the check.
  for (const std::string& line : plain.trace) {
    while (at < all.trace.size() && all.trace[at] != line) ++at;
    ASSERT_LT(at, all.trace.size()) << "missing from --trace all: " << line;
  }
}

// Covers three ways to write a setting: name and value apart by a blank, joined by an equals sign
// with a comment behind, and a name alone, which gives an empty value. All three must reach the
// file as name=value with CR LF line ends.
TEST(RunnerRun, IniStatementsMakeTheSettingsFile) {
  ScratchDir dir;
  RunOptions options;
  // A folder given by the caller outlives the run, which is what lets the settings file be read
  // afterwards. The subfolder "c" does not exist yet.
  options.disk_dir = dir.path() + "/c";
  RunResult r =
      run_scenario("ini Comport 2\nini Uploaddir=C:\\UP\\  # comment\nini Verbose\nstart\nend 1s\n",
                   "i.scn", options);
  ASSERT_EQ(r.exit_status, 0) << (r.errors.empty() ? "" : r.errors[0]);
  std::string ini = support::read_bytes(fs::path(options.disk_dir) / "WINDOWS" / "VANTREL.INI");
  // Only the start of the file is compared, so further lines may follow these four.
  EXPECT_EQ(ini.rfind("[vantrel]\r\nComport=2\r\nUploaddir=C:\\UP\\\r\nVerbose=\r\n", 0), 0u)
      << ini;
}

TEST(RunnerRun, DiskFolderIsKeptAndFilesLand) {
  ScratchDir dir;
  RunOptions options;
  // None of these three folders exists yet, so the run has to make the whole chain.
  options.disk_dir = dir.path() + "/made/by/run";
  std::string big(1 << 20, 'x');
  RunResult r = run_scenario("file C:\\IN\\A.TXT \"a\\r\\nb\"\nstart\nat 1s file C:\\BIG.TXT \"" +
                                 big + "\"\nat 2s append C:\\IN\\A.TXT \"\\x00c\"\nend 3s\n",
                             "d.scn", options);
  ASSERT_EQ(r.exit_status, 0) << (r.errors.empty() ? "" : r.errors[0]);
  EXPECT_EQ(support::read_bytes(fs::path(options.disk_dir) / "BIG.TXT").size(), big.size());
  // The length 6 keeps the NUL in the expected text. In the scenario, \x takes exactly two digits,
  // so "\x00c" is a NUL followed by the letter c, although c is a hex digit too. The first four
  // bytes come from set-up, the last two from the append.
  EXPECT_EQ(support::read_bytes(fs::path(options.disk_dir) / "IN" / "A.TXT"),
            std::string("a\r\nb\0c", 6));
}

TEST(RunnerRun, TemporaryDiskIsRemovedAtTheEnd) {
  RunResult r = run_scenario("file C:\\A.TXT \"a\"\nstart\nend 5s\n", "t.scn", RunOptions{});
  ASSERT_EQ(r.exit_status, 0);
  // Without this check an empty name would pass the next one, since an empty path does not exist
  // either.
  ASSERT_FALSE(r.disk_folder.empty());
  EXPECT_FALSE(fs::exists(r.disk_folder)) << r.disk_folder;
}

// Unlike a set-up statement that fails, a timed action that fails gives a warning with its line
// number, leaves the status at 0 and lets the run reach its end.
TEST(RunnerRun, ActionsThePcCannotDoAreWarningsAndTheRunGoesOn) {
  RunResult r = run_scenario("start\nat 1s user ok\nat 2s delete C:\\NONE.TXT\nend 3s\n", "w.scn",
                             RunOptions{});
  EXPECT_EQ(r.exit_status, 0);
  ASSERT_EQ(r.warnings.size(), 2u);
  EXPECT_EQ(r.warnings[0].rfind("w.scn:2: warning:", 0), 0u) << r.warnings[0];
  EXPECT_EQ(r.warnings[1].rfind("w.scn:3: warning:", 0), 0u) << r.warnings[1];
  EXPECT_EQ(r.end_time, 3000);
}

// The end of a run stops the programs wherever they are, also inside a modal box; nothing of
// theirs may be left behind (the sanitizer build checks for leaks).
TEST(RunnerRun, ARunMayEndWhileABoxIsUp) {
  const struct {
    const char* text;
    // Text to look for in the trace, or null where the case checks only that the run ends in good
    // order.
    const char* box;
  } cases[] = {
      {"start\nat 5s user about\nend 10s\n", nullptr},
      {"ini WindowsIO=1\nport COM4 busy\nstart\nend 10s\n", "0 box \"Fatal Error\""},
  };
  for (const auto& c : cases) {
    RunResult r = run_scenario(c.text, "b.scn", RunOptions{});
    EXPECT_EQ(r.exit_status, 0) << c.text;
    EXPECT_EQ(r.end_time, 10000) << c.text;
    if (c.box) {
      EXPECT_TRUE(has_line(r.trace, c.box)) << c.text;
    }
  }
}

TEST(RunnerRun, ScreenAndPictureOnRequest) {
  ScratchDir dir;
  RunOptions options;
  options.screen = true;
  options.svg_file = dir.path() + "/run.svg";
  RunResult r = run_scenario("ini Verbose=1\nstart\nend 10s\n", "p.scn", options);
  ASSERT_EQ(r.exit_status, 0) << (r.errors.empty() ? "" : r.errors[0]);
  ASSERT_FALSE(r.screen.empty());
  EXPECT_NE(r.screen[1].find("*** System booted or Vantrel.exe restarted at "), std::string::npos)
      << r.screen[1];
  EXPECT_EQ(r.last_screen_time, -1) << "the window is there at the end";
  std::string svg = support::read_bytes(options.svg_file);
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  EXPECT_NE(svg.find("<title>"), std::string::npos) << "log messages are marked";
}

TEST(RunnerRun, UnwritablePictureIsReported) {
  RunOptions options;
  // The parent folder is missing, so the file cannot be created. The run then gives status 2 and
  // an error instead of leaving the picture out silently.
  options.svg_file = "/nonexistent-folder/x/run.svg";
  RunResult r = run_scenario("start\nend 1s\n", "p.scn", options);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_TRUE(has_line(r.errors, "cannot write the picture"));
}

TEST(Timeline, TextsAreEscapedAndLanesDrawn) {
  // Each event is a time in milliseconds and the event part of a trace line. Log texts are still
  // in their quoted trace form, so the backslashes that remain after C++ has read the literal are
  // for the renderer to decode.
  std::vector<TimelineEvent> events = {
      {0, "timer 3000"},   {0, "rts 0"},
      {3000, "rts 1"},     {4000, "log \"Closing Window: <b>&\\\"x\\\"\\xff\\n\""},
      {5000, "dtr 1"},     {5000, "cts 1"},
      {6000, "power off"},
  };
  std::string svg = render_timeline(events, 10000);
  // Two steps show here: the trace escapes are decoded, then the result is escaped for XML. The
  // escaped quotes become &quot;, the line feed becomes &#10;, and the byte 0xff, which is not
  // valid UTF-8 on its own, becomes a question mark.
  EXPECT_NE(svg.find("Closing Window: &lt;b&gt;&amp;&quot;x&quot;?&#10;"), std::string::npos)
      << svg;
  EXPECT_EQ(svg.find("<b>"), std::string::npos);
  EXPECT_NE(svg.find("#d62f2f"), std::string::npos) << "red light";
  EXPECT_NE(svg.find("#2e9d3a"), std::string::npos) << "green light";
  EXPECT_NE(svg.find("period 3000 ms"), std::string::npos);
  EXPECT_NE(svg.find("power off"), std::string::npos);
}

TEST(Timeline, MessagesOnOneSpotShareAMark) {
  std::vector<TimelineEvent> events;
  // A thousand messages from 0 to 999 ms, on an axis of 3600000 ms: together they take up less
  // than a thirtieth of one percent of its width.
  for (int i = 0; i < 1000; ++i) events.push_back({i, "log \"line " + std::to_string(i) + "\""});
  events.push_back({1800000, "log \"alone\""});
  std::string svg = render_timeline(events, 3600000);
  size_t titles = 0;
  // Counts the marks by their hover titles. Searching on from at + 1 steps past the title just
  // found; starting at `at` again would loop for ever.
  for (size_t at = svg.find("<title>"); at != std::string::npos; at = svg.find("<title>", at + 1))
    ++titles;
  EXPECT_LT(titles, 10u) << "a thousand messages within a second of an hour's axis";
  EXPECT_NE(svg.find("0: line 0&#10;1ms: line 1"), std::string::npos);
  // The title of a shared mark lists its first messages and counts the others: of 1000 messages, 8
  // are listed and 992 are left over.
  EXPECT_NE(svg.find("(992 more)"), std::string::npos);
  // 1800000 ms is half an hour, far enough from the crowd to get a mark of its own.
  EXPECT_NE(svg.find("30m: alone"), std::string::npos);
}

TEST(Timeline, LogMarksAreNumberedAndListedBelowTheLanes) {
  std::vector<TimelineEvent> events = {
      {0, "log \"\\n*** System booted or Vantrel.exe restarted at Mon Jan 03 09:05:00 1994\\n\""},
      {222500, "log \"**********************  Power failed on Mon Jan 03 09:08:42 1994\\n\""},
      {222600, "log \"second on the same spot\""},
  };
  std::string svg = render_timeline(events, 360000);
  EXPECT_NE(svg.find(">1</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find(">2</text>"), std::string::npos) << svg;
  // 222500 ms is 222.5 s, or 3 minutes and 42.5 seconds.
  EXPECT_NE(svg.find(">3:42.5</text>"), std::string::npos) << svg;
  // The whole first line, without the stars and the empty line that lead into it.
  EXPECT_NE(svg.find(">System booted or Vantrel.exe restarted at Mon Jan 03 09:05:00 1994<"),
            std::string::npos)
      << svg;
  // The message at 222600 ms is only 100 ms later on an axis of six minutes, so it shares mark 2
  // and is counted here instead of getting a row.
  EXPECT_NE(svg.find(">Power failed on Mon Jan 03 09:08:42 1994 (and 1 more)<"), std::string::npos)
      << svg;
  EXPECT_EQ(svg.find("Pre.."), std::string::npos);

  // A long run lists its first marks and counts the rest.
  std::vector<TimelineEvent> many;
  for (int i = 0; i < 100; ++i)
    many.push_back({i * 60000, "log \"line " + std::to_string(i) + "\""});
  std::string long_run = render_timeline(many, 100 * 60000);
  EXPECT_NE(long_run.find(">line 39<"), std::string::npos);
  // The angle brackets matter: they match a text that fills a whole element, as a row of the list
  // does, and not the same words inside a longer hover title.
  EXPECT_EQ(long_run.find(">line 40<"), std::string::npos);
  EXPECT_NE(long_run.find("(60 more log marks: hover them)"), std::string::npos);
}

TEST(Timeline, EmptyAndOddRunsStillGiveAPicture) {
  // A time before the start, a quote that is never closed, a timer without its period and an
  // unknown escape. None of them may keep the picture from being finished.
  const std::vector<TimelineEvent> odd = {
      {-5, "rts 1"}, {0, "log \"unclosed"}, {0, "timer "}, {0, "log \"bad \\q escape\""}};
  // An axis of no length, of one millisecond and of a week. Zero is the delicate one, since a
  // scale cannot be had by dividing by it. All three values are spelled as int64_t because a
  // braced list in a range for needs one common type.
  for (int64_t end : {int64_t{0}, int64_t{1}, int64_t{7} * 24 * 3600 * 1000}) {
    std::string none = render_timeline({}, end);
    EXPECT_NE(none.find("</svg>"), std::string::npos);
    std::string some = render_timeline(odd, end);
    EXPECT_NE(some.find("</svg>"), std::string::npos);
  }
}

/// The demo scenario with a few lines changed: dropped, doubled, a byte replaced, or an extra
/// statement from `extras` put in. The same seed gives the same changes.
std::string mutated_demo(unsigned seed, const std::vector<std::string>& extras) {
  std::ifstream in(std::string(VANTREL_SOURCE_DIR) + "/scenarios/demo.scn", std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // An empty result tells the caller that the demo could not be read; its check on the text then
  // fails instead of testing nothing.
  if (lines.empty())
    return "";
  std::mt19937 random(seed);
  // Gives 0 to n - 1, so `n` must not be 0. The standard fixes the numbers mt19937 produces but
  // not those of its distributions; with a plain remainder a seed makes the same choices with
  // every library. Adding or removing a call changes what all later picks of that seed give.
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  // One to four changes, each made to the result of the one before.
  for (int change = 0, changes = 1 + static_cast<int>(pick(4)); change < changes; ++change) {
    size_t i = pick(lines.size());
    switch (pick(4)) {
      case 0:
        lines.erase(lines.begin() + static_cast<long>(i));
        break;
      case 1:
        // The copy goes in front of an existing line, so it is never put after the last one.
        // Passing an element of the vector to its own insert is allowed: the library has to cope
        // with that.
        lines.insert(lines.begin() + static_cast<long>(pick(lines.size())), lines[i]);
        break;
      case 2:
        // An empty line has no byte to replace, and pick(0) would divide by zero. The new byte can
        // be any value; a line feed splits the line in two once the text is put together.
        if (!lines[i].empty())
          lines[i][pick(lines[i].size())] = static_cast<char>(pick(256));
        break;
      default: {
        const std::string& extra = extras[pick(extras.size())];
        // A timed statement goes in just before the last line, any other just after the first,
        // because set-up is refused once `start` has been read. With 20 lines, "at 30s user close"
        // lands at index 19 and "timerfail 1" at index 1. Both places exist as long as there is
        // one line.
        size_t at = extra.rfind("at ", 0) == 0 ? lines.size() - 1 : 1;
        lines.insert(lines.begin() + static_cast<long>(at), extra);
      }
    }
    // Keeps at least one line in the list, which pick(lines.size()) and the positions above depend
    // on in the next round.
    if (lines.empty())
      lines.push_back("");
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Odd but well-formed scenarios run to their end; broken ones are refused with a line number.
TEST(RunnerRobustness, ChangedDemosRunOrAreRefusedNeverCrash) {
  // Many of these sit at the edge of a range: 0, -1, and the largest signed 16-bit, unsigned
  // 16-bit and unsigned 32-bit numbers, besides names of 300 and 400 characters. The length of the
  // list enters every choice from it, so adding an entry changes what the seeds produce.
  const std::vector<std::string> extras = {"at 30s user close",
                                           "at 50s user minimize",
                                           "at 51s user restore",
                                           "at 52s user maximize",
                                           "at 54s user ok",
                                           "at 60s endsession",
                                           "at 61s user scroll -40",
                                           "at 62s user resize 0 0",
                                           "at 63s user resize 32767 32767",
                                           "at 170s mains on",
                                           "at 310s mains on",
                                           "at 5s destroy fax",
                                           "at 6s window x \"Receive Status\" parent=rm",
                                           "at 7s size C:\\UPLOAD\\A 4294967295",
                                           "timerfail 1",
                                           "timerfail 3",
                                           "exitwindows refused",
                                           "port COM2 busy",
                                           "metrics font=1x1 caption=0 menu=0 screen=1x1 frame=0",
                                           "ini Directory=C:\\NOWHERE\\DEEP",
                                           "ini InboxMin=65535",
                                           "ini UPSShutdowntime=0",
                                           "ini Comport=-1",
                                           "ini Verbose=1",
                                           "ini WindowsIO=0",
                                           "ini Directory=" + std::string(300, 'D'),
                                           "at 20s window big \"" + std::string(400, 'T') + "\"",
                                           "at 12s delete C:\\WINDOWS\\TORVI.EXE",
                                           "at 13s text rm \"\"",
                                           "at 14s window d \"MS-DOS Prompt\" stays task=9"};
  // Wider than the form in TraceLinesAreTimeBlankEvent: here an event may start with a capital
  // letter as well.
  const std::regex trace_line("(0|[1-9][0-9]*) [a-zA-Z].*");
  const std::regex error_line("demo\\.scn:[1-9][0-9]*: .+");
  bool some_ran = false, some_refused = false;
  // The seeds are fixed, so a failure comes back on every run, and the seed in the message is
  // enough to rebuild the scenario.
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::string text = mutated_demo(seed, extras);
    ASSERT_FALSE(text.empty());
    RunResult r = run_scenario(text, "demo.scn", RunOptions{});
    ASSERT_TRUE(r.exit_status == 0 || r.exit_status == 2) << "seed " << seed;
    if (r.exit_status == 2) {
      some_refused = true;
      ASSERT_FALSE(r.errors.empty()) << "seed " << seed;
      for (const std::string& e : r.errors) EXPECT_TRUE(std::regex_match(e, error_line)) << e;
      continue;
    }
    some_ran = true;
    for (const std::string& line : r.trace)
      EXPECT_TRUE(std::regex_match(line, trace_line)) << "seed " << seed << ": " << line;
  }
  // Guards the test itself: if all 40 texts ended the same way, half of the checks above would not
  // have run. A change to the demo or to the extras can upset this balance.
  EXPECT_TRUE(some_ran && some_refused) << "the changes should give both kinds";
}

// ---- The program itself ---------------------------------------------------------------------

struct Outcome {
  // Stays -1 when the command could not be started, and is -1 again when it did not exit normally.
  // The tests below expect 0, 1 or 2, so such a run cannot pass for a good one.
  int status = -1;
  std::string out;
  std::string err;
};

/// Runs vantrel-sim with `args` (already quoted for the shell).
Outcome run_sim(const std::string& args) {
  ScratchDir dir;
  std::string err_path = dir.path() + "/stderr";
  // popen hands back standard output only, so standard error goes to a file. `args` passes through
  // the shell and may therefore carry a redirection of its own, as the /dev/full test does.
  std::string command = std::string(VANTREL_SIM) + " " + args + " 2>" + err_path;
  Outcome o;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return o;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) o.out.append(buffer, n);
  // pclose waits for the command to finish, so the error file is complete only after it. That file
  // must also be read before returning, because `dir` is removed with the function's locals.
  int status = pclose(pipe);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.err = support::read_bytes(err_path);
  return o;
}

TEST(RunnerCommandLine, UnusableCommandLinesExitTwo) {
  ScratchDir dir;
  std::string scn = dir.path() + "/ok.scn";
  std::ofstream(scn) << "start\nend 1s\n";
  // No arguments, an unknown option, a bad trace word, two options without their value, a missing
  // file, two scenarios and a folder. "--trace loud " has the path of a good scenario added below,
  // so that the word is the only thing wrong with it.
  const char* const cases[] = {"",      "--frobnicate x.scn", "--trace loud ", "--disk",
                               "--svg", "/nonexistent/x.scn", "a.scn b.scn",   "/"};
  for (const char* args : cases) {
    std::string line = args;
    if (line == "--trace loud ")
      line += scn;
    Outcome o = run_sim(line);
    EXPECT_EQ(o.status, 2) << args;
    EXPECT_NE(o.err.find("vantrel-sim: "), std::string::npos) << args << ": " << o.err;
  }
}

TEST(RunnerCommandLine, HelpVersionAndAScenarioError) {
  Outcome version = run_sim("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vantrel-sim 1.1\n");
  Outcome help = run_sim("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--disk DIR"), std::string::npos);

  ScratchDir dir;
  std::string scn = dir.path() + "/bad.scn";
  // The blank between 5 and s is the mistake: the unit has to follow the number directly.
  std::ofstream(scn) << "start\nat 5 s cts on\n";
  Outcome bad = run_sim(scn);
  EXPECT_EQ(bad.status, 2);
  // The error names the scenario by the path given on the command line, not by its bare file name.
  EXPECT_NE(bad.err.find(scn + ":2: "), std::string::npos) << bad.err;
  EXPECT_TRUE(bad.out.empty());
}

// The last two cases use a good scenario, so the picture's path is the only reason to stop. The
// empty standard output shows that the path was looked at before the first trace line was printed.
TEST(RunnerCommandLine, ErrorsSayWhyAndThePictureIsCheckedBeforeTheRun) {
  ScratchDir dir;
  std::string scn = dir.path() + "/ok.scn";
  std::ofstream(scn) << "start\nend 5s\n";
  struct Case {
    std::string args, reason;
  } cases[] = {
      {dir.path(), "cannot read " + dir.path() + ": it is a folder"},
      {dir.path() + "/none.scn", "cannot read " + dir.path() + "/none.scn: No such file"},
      {"--svg " + dir.path() + "/no/such/x.svg " + scn,
       "cannot write " + dir.path() + "/no/such/x.svg: no folder"},
      {"--svg " + dir.path() + " " + scn, "cannot write " + dir.path() + ": it is a folder"},
  };
  for (const Case& c : cases) {
    Outcome o = run_sim(c.args);
    EXPECT_EQ(o.status, 2) << c.args;
    EXPECT_NE(o.err.find("vantrel-sim: " + c.reason), std::string::npos) << c.args << o.err;
    EXPECT_TRUE(o.out.empty()) << c.args << ": nothing may run";
  }
}

TEST(RunnerCommandLine, ATraceThatCannotBeWrittenIsAFailure) {
  ScratchDir dir;
  std::string scn = dir.path() + "/ok.scn";
  std::ofstream(scn) << "start\nend 5s\n";
  // Every write to /dev/full fails as if the disk were full. Buffered output may report that only
  // when it is flushed, so the program has to check for it at the end too. The status is 1, apart
  // from the 2 used for bad input.
  Outcome o = run_sim(scn + " >/dev/full");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("cannot write the trace"), std::string::npos) << o.err;
}

// Into a pipe the trace goes in large blocks; it must still be whole, in order, and the same as
// when each line is written out on its own.
TEST(RunnerCommandLine, ATraceInBlocksIsTheWholeTraceLineByLine) {
  ScratchDir dir;
  std::string scn = dir.path() + "/day.scn";
  const std::string text = "ini UPSFunction=1\nini Verbose=1\nstart\nat 1h mains off\nend 3h\n";
  std::ofstream(scn) << text;
  Outcome blocks = run_sim(scn);
  Outcome lines = run_sim("--flush-lines " + scn);
  EXPECT_EQ(blocks.status, 0) << blocks.err;
  EXPECT_EQ(lines.status, 0) << lines.err;
  runner::RunResult in_process = runner::run_scenario(text, "day.scn", runner::RunOptions{});
  // Standard output must be the trace and nothing else: each line of the run made in this process,
  // followed by one line feed.
  std::string expected;
  for (const std::string& line : in_process.trace) expected += line + "\n";
  // 1 << 17 is 131072 bytes. A short trace would leave in one piece and prove nothing about the
  // places where blocks meet, so the scenario covers three hours.
  EXPECT_GT(expected.size(), size_t{1} << 17) << "longer than two blocks";
  EXPECT_EQ(blocks.out, expected);
  EXPECT_EQ(lines.out, expected);
}

TEST(RunnerCommandLine, ScreenShowsControlBytesAsQuestionMarks) {
  ScratchDir dir;
  std::string scn = dir.path() + "/bell.scn";
  // The doubled backslashes put the escapes \x07 and \x1b into the file as text; reading the
  // scenario turns them into a bell and an escape byte in the window's title. The power cut then
  // makes the program log that title on its screen.
  std::ofstream(scn) << "ini UPSFunction=1\nini UPSShutdowntime=0\n"
                        "window w \"bell\\x07\\x1b[31mred\"\nstart\nat 1s mains off\nend 100s\n";
  Outcome o = run_sim("--screen " + scn);
  EXPECT_EQ(o.status, 0) << o.err;
  size_t screen = o.out.find("--- screen");
  ASSERT_NE(screen, std::string::npos);
  // Only the part from the marker on is searched, because the trace printed before it may hold the
  // same title in another form.
  std::string rows = o.out.substr(screen);
  // One question mark stands for each control byte, and the printable rest, "[31mred", stays as it
  // is.
  EXPECT_NE(rows.find("Closing Window: bell??[31mred"), std::string::npos) << rows;
  EXPECT_EQ(rows.find('\x1b'), std::string::npos);
}

TEST(RunnerCommandLine, RunPrintsTraceThenScreen) {
  ScratchDir dir;
  std::string scn = dir.path() + "/ok.scn";
  std::ofstream(scn) << "start\nend 5s\n";
  Outcome o = run_sim("--screen --disk " + dir.path() + "/c " + scn);
  EXPECT_EQ(o.status, 0) << o.err;
  // The line feed added in front lets the search ask for a whole line even when it is the first
  // one of the output.
  EXPECT_NE(("\n" + o.out).find("\n0 timer 3000\n"), std::string::npos) << o.out;
  size_t marker = o.out.find("\n--- screen ---\n");
  ASSERT_NE(marker, std::string::npos) << o.out;
  EXPECT_TRUE(fs::is_directory(dir.path() + "/c/WINDOWS"));
}

}  // namespace
}  // namespace runner
