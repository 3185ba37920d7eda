// Scenario files taken apart: times, texts, statements and the errors that stop a run early.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/scenario.h"
#include "runner/scenario_lex.h"

namespace runner {
namespace {

// Runs scenario text through parse_time, split_line and parse_scenario and checks what comes back,
// from single times through one line's words up to whole files. Table rows pair an input with its
// expected result, and a loop prints the input when a check fails. Valid files mostly go through
// parse_ok, which wants an empty error list and hands back the Scenario. Refused files are judged
// by their messages: parse_scenario puts errors as strings in a vector, each headed by file name
// and line, and the tests compare that head and a part of the wording.
struct TimeCase {
  const char* text;
  int64_t ms;  // -1: not a time
};

TEST(ScenarioTime, FormsAndLimits) {
  // Units add up in whatever order they stand: 1h2m3s4ms is 3600000 + 120000 + 3000 + 4 = 3723004,
  // and 30s1m equals 1m30s. A bare number counts as milliseconds, but only alone, so 3s5 is
  // refused. The upper limit is inclusive: 168h is 604800000 and passes, one millisecond more does
  // not. The longest numbers check that overflow is refused and does not wrap into range;
  // 18446744073709551616 is 2^64, which would become 0 in 64 bits.
  const TimeCase cases[] = {
      {"0", 0},
      {"1500", 1500},
      {"500ms", 500},
      {"3s", 3000},
      {"2m", 120000},
      {"1h", 3600000},
      {"1m30s", 90000},
      {"1h2m3s4ms", 3723004},
      {"30s1m", 90000},
      {"0s", 0},
      {"168h", kMaxTime},
      {"604800000", kMaxTime},
      {"604800001", -1},
      {"169h", -1},
      {"99999999999999999999", -1},
      {"9223372036854775807ms", -1},
      {"18446744073709551616h", -1},
      {"", -1},
      {"s", -1},
      {"5x", -1},
      {"5 s", -1},
      {"-5s", -1},
      {"1.5s", -1},
      {"5sec", -1},
      {"3s5", -1},
      {"ms", -1},
  };
  for (const TimeCase& c : cases) {
    auto got = parse_time(c.text);
    // Any negative expectation means refusal, and parse_time must then return no value, not a
    // negative number.
    if (c.ms < 0) {
      EXPECT_FALSE(got.has_value()) << c.text;
    } else {
      // ASSERT ends the test here because the next line dereferences the optional, which is
      // undefined when it is empty.
      ASSERT_TRUE(got.has_value()) << c.text;
      EXPECT_EQ(*got, c.ms) << c.text;
    }
  }
}

// One line and the token values expected from it. The words are compared only for lines that are
// accepted, since the loop moves on after a refusal.
struct TextCase {
  const char* line;
  std::vector<std::string> words;  // empty with error: the line is refused
  bool error;
};

TEST(ScenarioWords, TextsEscapesAndComments) {
  // Raw strings keep the backslashes as a scenario file would hold them. The \x00 row builds its
  // expected word with an explicit length of 4, because a plain literal would end at the zero byte
  // and lose the z. A # opens a comment only where a word could start: b#c stays one word, and a #
  // inside quotes is text. In the row ending in a backslash, \" is an escaped quote, so the text
  // never closes.
  const TextCase cases[] = {
      {R"(file C:\A.TXT "hello")", {"file", "C:\\A.TXT", "hello"}, false},
      {R"(x "a\nb\r\t\\\"")", {"x", "a\nb\r\t\\\""}, false},
      {R"(x "\x41\x7e\x00z")", {"x", std::string("A~\0z", 4)}, false},
      {R"(x "\xFF")", {"x", "\xff"}, false},
      {R"(window A "t" menu="first item")", {"window", "A", "t", "menu=first item"}, false},
      {"a  b\t c   # a comment \"unclosed", {"a", "b", "c"}, false},
      {"# only a comment", {}, false},
      {"a b#c", {"a", "b#c"}, false},
      {R"(x "# not a comment")", {"x", "# not a comment"}, false},
      {R"(x "")", {"x", ""}, false},
      {R"(x "open)", {}, true},
      {R"(x "ends in backslash\")", {}, true},
      {R"(x "\q")", {}, true},
      {R"(x "\x4")", {}, true},
      {R"(x "\xg0")", {}, true},
  };
  for (const TextCase& c : cases) {
    // Fresh outputs for each row, so neither tokens nor an error text can carry over from the line
    // before.
    std::vector<Token> tokens;
    std::string error;
    size_t comment_at = 0;
    bool ok = split_line(c.line, &tokens, &error, &comment_at);
    EXPECT_EQ(ok, !c.error) << c.line;
    if (!ok) {
      // A refusal has to come with a reason, as the caller has nothing else to show the user.
      EXPECT_FALSE(error.empty()) << c.line;
      continue;
    }
    std::vector<std::string> words;
    for (const Token& t : tokens) words.push_back(t.value);
    EXPECT_EQ(words, c.words) << c.line;
  }
}

// The quoted flag is what lets the parser demand a quoted text. It is set when the quotes enclose
// the entire word; part"ly" joins into partly and counts as bare.
TEST(ScenarioWords, QuotedMarksOnlyWholeTexts) {
  std::vector<Token> tokens;
  std::string error;
  size_t comment_at = 0;
  ASSERT_TRUE(split_line(R"("whole" part"ly" bare)", &tokens, &error, &comment_at));
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_TRUE(tokens[0].quoted);
  EXPECT_FALSE(tokens[1].quoted);
  EXPECT_EQ(tokens[1].value, "partly");
  EXPECT_FALSE(tokens[2].quoted);
}

// Parses text that must be valid and returns the result. It uses EXPECT because gtest's ASSERT
// macros need a void function, so a caller still gets a Scenario after a failure; the first error
// is printed to explain it.
Scenario parse_ok(const std::string& text) {
  std::vector<std::string> errors;
  Scenario s = parse_scenario(text, "t.scn", &errors);
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
  return s;
}

TEST(ScenarioParse, SetUpStartTimelineEnd) {
  // Covers the set-up verbs in one file, with CRLF and LF line ends mixed. In a bare word such as
  // C:\FAX a backslash stands for itself; only quoted texts have escapes. The checks below use
  // positions in setup, so a statement added in the middle shifts the indices after it.
  Scenario s = parse_ok(
      "# office\r\n"
      "clock 1996-02-29 23:59:58\r\n"
      "cwd C:\\FAX\n"
      "ini Comport=2\n"
      "ini Uploaddir   C:\\UPLOAD\\   # trailing comment\n"
      "ini Verbose\n"
      "port com3 busy\n"
      "timerfail 2\n"
      "program batchrun.exe code=42\n"
      "program \"C:\\\\WITH BLANK.EXE\"\n"  // in a text a backslash is written twice
      "exitwindows refused\n"
      "metrics font=9x16 menu=20\n"
      "metrics screen=800x600 frame=0\n"
      "window fax \"BitFax Receive Manager\" menu=\"Receive\" task=3\n"
      "window kid \"Status\" parent=fax stays\n"
      "file C:\\INBOX.DAT \"abc\"\n"
      "dir C:\\UPLOAD\n"
      "attrib C:\\INBOX.DAT hidden\n"
      "start\n"
      "at 3s text fax \"Answering\"\n"
      "at 1m30s mains off\n"
      "at 2m user scroll -3\n"
      "at 2m user resize 400 300\n"
      "at 2m size C:\\INBOX.DAT 4294967295\n"
      "end 5m\n"
      "\n# trailing comments are fine\n");
  // The 17 set-up statements keep their file order. Comment lines take no slot, and neither does
  // start, which is recorded in the Scenario itself.
  ASSERT_EQ(s.setup.size(), 17u);
  EXPECT_EQ(s.setup[0].verb, Verb::Clock);
  EXPECT_EQ(s.setup[0].clock[0], 1996);
  // The clock array runs from year to second, so index 5 holds the 58 of 23:59:58.
  EXPECT_EQ(s.setup[0].clock[5], 58);
  EXPECT_EQ(s.setup[2].name, "Comport");  // KEY=VALUE is the same as KEY VALUE
  EXPECT_EQ(s.setup[2].text, "2");
  EXPECT_EQ(s.setup[4].name, "Verbose");
  // A key with no value is accepted and gives an empty text.
  EXPECT_EQ(s.setup[4].text, "");
  EXPECT_EQ(s.setup[3].name, "Uploaddir");
  EXPECT_EQ(s.setup[3].text, "C:\\UPLOAD\\");
  EXPECT_EQ(s.setup[5].number, 3);
  EXPECT_TRUE(s.setup[5].on);
  EXPECT_EQ(s.setup[7].number, 42);
  EXPECT_EQ(s.setup[8].name, "C:\\WITH BLANK.EXE");
  // This program line has no code= option, so 33 is the default the parser fills in.
  EXPECT_EQ(s.setup[8].number, 33);
  EXPECT_FALSE(s.setup[9].on);
  // Metrics add up: the second statement keeps what the first set.
  EXPECT_EQ(s.setup[11].metrics.font_width, 9);
  EXPECT_EQ(s.setup[11].metrics.menu, 20);
  EXPECT_EQ(s.setup[11].metrics.screen_width, 800);
  // Neither metrics statement sets caption, so this 20 is its default and not the menu=20 of the
  // first statement.
  EXPECT_EQ(s.setup[11].metrics.caption, 20);
  EXPECT_EQ(s.setup[11].metrics.frame, 0);
  EXPECT_EQ(s.setup[12].window.menu_first_item, "Receive");
  EXPECT_TRUE(s.setup[12].window.has_menu);
  EXPECT_EQ(s.setup[12].window.task, 3);
  EXPECT_EQ(s.setup[13].window.parent, "fax");
  EXPECT_TRUE(s.setup[13].window.stays);
  EXPECT_FALSE(s.start_torvi);
  ASSERT_EQ(s.timeline.size(), 5u);
  EXPECT_EQ(s.timeline[0].time, 3000);
  EXPECT_EQ(s.timeline[0].text, "Answering");
  EXPECT_EQ(s.timeline[1].verb, Verb::Mains);
  EXPECT_FALSE(s.timeline[1].on);
  // For user scroll the number is signed, and the minus must survive.
  EXPECT_EQ(s.timeline[2].number, -3);
  // Resize puts the width in number and the height in number2.
  EXPECT_EQ(s.timeline[3].number2, 300);
  // The largest size accepted, 2^32 - 1, needs a field wider than 32 signed bits. One more is
  // refused in the error table below.
  EXPECT_EQ(s.timeline[4].number, 4294967295LL);
  ASSERT_TRUE(s.end.has_value());
  EXPECT_EQ(*s.end, 300000);
}

TEST(ScenarioParse, ByteOrderMarkBeforeTheFirstLineIsSkipped) {
  Scenario s = parse_ok("\xEF\xBB\xBF# saved by an editor\r\nstart\r\nend 1s\r\n");
  EXPECT_EQ(*s.end, 1000);
  std::vector<std::string> errors;
  parse_scenario(
      "start\n\xEF\xBB\xBF"
      "end 1s\n",
      "t.scn", &errors);
  EXPECT_EQ(errors.size(), 1u) << "only at the very start";
}

TEST(ScenarioParse, StartTorviWithArguments) {
  Scenario s = parse_ok("start torvi \"com2 off\"\nend 20s\n");
  EXPECT_TRUE(s.start_torvi);
  EXPECT_EQ(s.torvi_args, "com2 off");
  EXPECT_TRUE(parse_ok("start torvi\n").torvi_args.empty());
}

TEST(ScenarioParse, AnIdFreedByDestroyMayBeDeclaredAgain) {
  parse_ok("window w \"one\"\nstart\nat 1s destroy w\nat 2s window w \"two\"\n");
  std::vector<std::string> errors;
  parse_scenario(
      "window w \"one\"\nstart\nat 1s destroy w\nat 2s window w \"two\"\n"
      "at 3s window w \"three\"\n",
      "t.scn", &errors);
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 can match only at the very start, so this is a "starts with" check.
  EXPECT_EQ(errors[0].rfind("t.scn:5: window id w is taken", 0), 0u) << errors[0];
}

TEST(ScenarioParse, TimesMayGoBackInTheFile) {
  Scenario s = parse_ok("start\nat 10s cts on\nat 5s cts off\n");
  ASSERT_EQ(s.timeline.size(), 2u);
  // The timeline stays in file order: the 5s statement remains second, after the 10s one. Code
  // that plays it cannot take the list as sorted by time.
  EXPECT_EQ(s.timeline[1].time, 5000);
}

struct ErrorCase {
  const char* text;
  int line;             // the line named in the first error
  const char* message;  // a part of the first error's message
};

TEST(ScenarioParse, ErrorsNameFileAndLine) {
  const ErrorCase cases[] = {
      {"start\nfrobnicate 3\n", 2, "unknown statement"},
      {"frobnicate\nstart\n", 1, "unknown statement"},
      {"start\nat soon cts on\n", 2, "bad time soon"},
      {"start\nend 5q\n", 2, "bad time"},
      {"start\nat 99999999999999999999 cts on\n", 2, "bad time"},
      {"file C:\\A \"open\nstart\n", 1, "missing closing quote"},
      {"start\nend 5s\nat 1s cts on\n", 3, "after end"},
      {"start\nend 5s\nend 6s\n", 3, "after end"},
      {"start\nini Comport=1\n", 2, "after start"},
      {"start\nwindow w \"x\"\n", 2, "after start"},
      {"at 1s cts on\nstart\n", 1, "before start"},
      {"end 1s\nstart\n", 1, "before start"},
      {"start\nstart\n", 2, "second start"},
      {"", 1, "no start"},
      {"# nothing\n\n", 2, "no start"},
      {"start\nat 1s text nobody \"x\"\n", 2, "unknown window id nobody"},
      {"start\nat 1s destroy nobody\n", 2, "unknown window id"},
      {"window a \"x\" owner=b\nstart\n", 1, "unknown window id b"},
      {"window a \"x\"\nwindow a \"y\"\nstart\n", 2, "taken"},
      {"window a x\nstart\n", 1, "double quotes"},
      {"window a \"x\" colour=red\nstart\n", 1, "unknown window option"},
      {"window a \"x\" task=70000\nstart\n", 1, "bad task"},
      {"file C:\\A hello\nstart\n", 1, "double quotes"},
      {"start\nat 1s cts maybe\n", 2, "cts on|off"},
      {"start\nat 1s mains\n", 2, "mains on|off"},
      {"start\nat 1s user dance\n", 2, "user close"},
      {"start\nat 1s user scroll 40000\n", 2, "bad line count"},
      {"start\nat 1s user resize 10\n", 2, "user resize W H"},
      {"start\nat 1s size C:\\A -1\n", 2, "bad size"},
      {"start\nat 1s size C:\\A 4294967296\n", 2, "bad size"},
      {"start\nat 1s ini Comport 2\n", 2, "set-up statement"},
      {"start\nat 1s\n", 2, "at TIME ACTION"},
      {"cts on\nstart\n", 1, "is an action"},
      {"port COM5 absent\nstart\n", 1, "bad port"},
      {"port COM1 present\nstart\n", 1, "absent|busy"},
      {"timerfail 0\nstart\n", 1, "bad call number"},
      {"program x code=abc\nstart\n", 1, "bad code"},
      {"exitwindows maybe\nstart\n", 1, "ok|refused"},
      {"metrics font=8\nstart\n", 1, "bad metric"},
      {"metrics depth=3\nstart\n", 1, "bad metric"},
      {"clock 1994-02-29 09:00:00\nstart\n", 1, "no such date"},
      {"clock 1994-01-03 24:00:00\nstart\n", 1, "no such date"},
      {"clock 94-01-03 09:00:00\nstart\n", 1, "clock YYYY-MM-DD"},
      {"ini\nstart\n", 1, "ini KEY"},
      {"ini [A] 1\nstart\n", 1, "bad key"},
      {"ini =1\nstart\n", 1, "bad key"},
      {"attrib C:\\A secret\nstart\n", 1, "unknown attribute"},
      {"start\nat 10s cts on\nend 5s\n", 2, "after the end"},
      {"start torvi COM2\n", 1, "double quotes"},
      {"start windows\n", 1, "start torvi"},
  };
  for (const ErrorCase& c : cases) {
    std::vector<std::string> errors;
    parse_scenario(c.text, "bad.scn", &errors);
    // Stops before errors[0] is read from an empty vector.
    ASSERT_FALSE(errors.empty()) << c.text;
    std::string expected_head = "bad.scn:" + std::to_string(c.line) + ": ";
    EXPECT_EQ(errors[0].rfind(expected_head, 0), 0u) << c.text << " -> " << errors[0];
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << c.text << " -> " << errors[0];
  }
}

TEST(ScenarioParse, EveryBadLineIsReported) {
  std::vector<std::string> errors;
  parse_scenario("start\nat x cts on\nat 1s fly\nat 2s cts on\nat y cts off\n", "f", &errors);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].rfind("f:2:", 0), 0u);
  EXPECT_EQ(errors[1].rfind("f:3:", 0), 0u);
  EXPECT_EQ(errors[2].rfind("f:5:", 0), 0u);
}

// The list of errors is capped below the 1000 bad lines given, and its last entry says that
// reading was cut short.
TEST(ScenarioParse, ReadingStopsAfterManyErrors) {
  std::string text = "start\n";
  for (int i = 0; i < 1000; ++i) text += "nonsense\n";
  std::vector<std::string> errors;
  parse_scenario(text, "n.scn", &errors);
  ASSERT_FALSE(errors.empty());
  EXPECT_LT(errors.size(), 1000u);
  EXPECT_NE(errors.back().find("too many errors"), std::string::npos) << errors.back();
}

TEST(ScenarioParse, HostileInputGivesErrorsNotCrashes) {
  std::string binary;
  // As 131 is odd, each run of 256 steps yields every byte value once, including zero, quotes and
  // line ends; 4096 bytes hold 16 such runs.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131 + 7) % 256);
  std::string long_line = "start\nat 1s file C:\\A \"" + std::string(1 << 20, 'x') + "\"\n";
  std::string long_word = std::string(1 << 20, 'w') + "\nstart\n";
  // 2^20 backslashes pair up into escapes and no closing quote follows.
  std::string unclosed = "start\nat 1s file C:\\A \"" + std::string(1 << 20, '\\');
  // The three zero bytes need an explicit length, or the string would be empty. The last entry
  // ends without a line end.
  const std::string inputs[] = {
      binary,   long_word,   unclosed, std::string(1000, '\n'), std::string("\0\0\0", 3),
      "\"\"\"", "at\nat\nat"};
  for (const std::string& input : inputs) {
    std::vector<std::string> errors;
    parse_scenario(input, "x.scn", &errors);
    EXPECT_FALSE(errors.empty());
    for (const std::string& e : errors) {
      EXPECT_EQ(e.rfind("x.scn:", 0), 0u);
      // Even a word of a mebibyte must be shortened when quoted, and bytes outside printable ASCII
      // must not reach the message.
      EXPECT_LT(e.size(), 200u) << "a message quotes a short, printable piece";
      for (unsigned char c : e) ASSERT_TRUE(c >= 0x20 && c < 0x7F) << e;
    }
  }
  std::vector<std::string> errors;
  // Length alone is no error: a closed text of 1048576 characters is accepted and kept whole.
  Scenario s = parse_scenario(long_line, "x.scn", &errors);
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(s.timeline.size(), 1u);
  EXPECT_EQ(s.timeline[0].text.size(), size_t{1} << 20);
}

}  // namespace
}  // namespace runner
