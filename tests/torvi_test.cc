// TORVI on the simulated PC: the port word, the off mode, the MCR values, the texts and WIN.COM.
#include "dospower/torvi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/sim_context.h"
#include "platform/sim/sim_pc.h"
#include "tests/support/temp_folder.h"
#include "tests/support/trace_recorder.h"

namespace {

using Event = support::TraceEvent;

// Every test runs torvi_main on its own simulated PC, and the checks read trace_ once run() has
// returned. outs() picks out the port writes, while printed() and position() return event indexes,
// so order is tested by comparing indexes and timing by subtracting event times.
class TorviTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<support::TempFolder>();
    // A fatal failure in SetUp makes gtest skip the test body, so run() never meets an empty pc_.
    ASSERT_FALSE(folder_->path().empty());
    sim::Programs programs;
    programs.torvi = torvi_main;
    programs.torvi_name = "TORVI.EXE";
    pc_ = std::make_unique<sim::SimPC>(folder_->path(), programs);
    pc_->set_trace(&trace_);
  }

  void run(const std::string& args) {
    pc_->start_torvi(args);
    pc_->run(-1);
  }
  std::vector<std::string> outs() const {
    std::vector<std::string> found;
    for (const Event& e : trace_.events) {
      // rfind with position 0 is a prefix test; a printed text that merely contains these letters
      // is not taken for a port write.
      if (e.text.rfind("out ", 0) == 0)
        found.push_back(e.text);
    }
    return found;
  }
  /// The first event that carries `text` (printed in its quoted form), or -1.
  int printed(const std::string& text) const {
    // The trace holds printed texts in quoted form behind the stream's name, so the search text is
    // quoted too and looked for anywhere in the event.
    std::string quoted = sim::quoted(text);
    for (size_t i = 0; i < trace_.events.size(); ++i) {
      if (trace_.events[i].text.find(quoted) != std::string::npos)
        return static_cast<int>(i);
    }
    return -1;
  }
  // Unlike printed(), this compares the whole event text, as fits port writes and line changes
  // such as "dtr 1".
  int position(const std::string& text) const {
    for (size_t i = 0; i < trace_.events.size(); ++i) {
      if (trace_.events[i].text == text)
        return static_cast<int>(i);
    }
    return -1;
  }

  std::unique_ptr<support::TempFolder> folder_;  ///< fresh at each SetUp
  support::TraceRecorder trace_{support::TraceRecorder::Keep::Plain};
  // Declared last and so destroyed first, while the folder and the recorder it was given still
  // exist.
  std::unique_ptr<sim::SimPC> pc_;
};

// The expected writes go to base + 4, the modem control register: 02f8 gives 02fc. A row with off
// set needs two writes, since the test reads outs[0] and outs[1].
struct CommandCase {
  const char* name;
  const char* args;
  const char* base;  // as the banner shows it
  std::vector<std::string> outs;
  bool off;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class TorviCommandTest : public TorviTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(TorviCommandTest, ChoosesPortAndModeFromItsWords) {
  const CommandCase& c = GetParam();
  run(c.args);
  EXPECT_GE(printed(std::string("torvi.c version 1.0 Com Port Address: ") + c.base + "\n"), 0);
  EXPECT_EQ(outs(), c.outs);
  int warning = printed("Power has failed - shutting system off in 10 seconds\n");
  int restored = printed("\nPower was restored - restarting Windows\n");
  if (!c.off) {
    EXPECT_LT(warning, 0);
    EXPECT_LT(restored, 0);
    // The single write of 02 sets bit 1, RTS, and leaves bit 0, DTR, clear.
    EXPECT_TRUE(pc_->rts());
    EXPECT_FALSE(pc_->dtr());
    return;
  }
  // Fatal, because the index is used on trace_.events below.
  ASSERT_GE(warning, 0);
  // The countdown overwrites itself on one line, ten down to one, one second apart.
  int previous = warning;
  for (int k = 10; k >= 1; --k) {
    // The two blanks after the number keep "\r1  " from matching the event of "\r10  ".
    int at = printed("\r" + std::to_string(k) + "  ");
    ASSERT_GT(at, previous) << k;
    EXPECT_EQ(trace_.events[at].time - trace_.events[warning].time, (10 - k) * 1000) << k;
    previous = at;
  }
  // Counted from the warning, the lines rise at 10 s, the restoration text comes at 12 s and the
  // lines drop at 14 s.
  int raise = position(c.outs[0]);
  int release = position(c.outs[1]);
  EXPECT_GT(raise, previous);
  EXPECT_GT(restored, raise);
  EXPECT_GT(release, restored);
  EXPECT_EQ(trace_.events[raise].time - trace_.events[warning].time, 10000);
  EXPECT_EQ(trace_.events[restored].time - trace_.events[warning].time, 12000);
  EXPECT_EQ(trace_.events[release].time - trace_.events[warning].time, 14000);
  EXPECT_LT(printed("Power failed and failed to restart Windows\n"), 0);
}

// An unknown port word falls back to 03e8, the base COM3 also gets, yet a following OFF still
// counts. A lone OFF stands in the port's place, so the mode stays on.
INSTANTIATE_TEST_SUITE_P(
    Words, TorviCommandTest,
    ::testing::Values(
        CommandCase{"NoArguments", "", "03e8", {"out 03ec 02"}, false},
        CommandCase{"Com2Off", "COM2 OFF", "02f8", {"out 02fc 03", "out 02fc 00"}, true},
        CommandCase{"SmallLetters", "com4 off", "02e8", {"out 02ec 03", "out 02ec 00"}, true},
        CommandCase{"MixedLetters", "cOm1 oFf", "03f8", {"out 03fc 03", "out 03fc 00"}, true},
        CommandCase{"Com5Off", "COM5 OFF", "03e8", {"out 03ec 03", "out 03ec 00"}, true},
        CommandCase{"LongerWord", "COM2X OFF", "03e8", {"out 03ec 03", "out 03ec 00"}, true},
        CommandCase{"OffNotWhole", "COM2 OFFX", "02f8", {"out 02fc 02"}, false},
        CommandCase{"SingleOff", "OFF", "03e8", {"out 03ec 02"}, false},
        CommandCase{"Com1On", "COM1 ON", "03f8", {"out 03fc 02"}, false},
        CommandCase{"FurtherWordsIgnored",
                    "COM3 OFF now please",
                    "03e8",
                    {"out 03ec 03", "out 03ec 00"},
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TorviTest, WinComMissingReportsAndEnds) {
  // With the file gone the start of Windows fails, which is what brings out the last message.
  ASSERT_TRUE(pc_->delete_file("C:\\WINDOWS\\WIN.COM"));
  run("COM2 OFF");
  EXPECT_EQ(outs(), (std::vector<std::string>{"out 02fc 03", "out 02fc 00"}));
  int restored = printed("\nPower was restored - restarting Windows\n");
  int failed = printed("Power failed and failed to restart Windows\n");
  EXPECT_GE(restored, 0);
  EXPECT_GT(failed, restored);
  EXPECT_FALSE(pc_->rts());
  EXPECT_FALSE(pc_->dtr());
}

// The banner alone goes to standard output, so that a caller can keep it apart from the
// warnings; every other text goes to standard error.
TEST_F(TorviTest, BannerOnStandardOutputOtherTextsOnStandardError) {
  ASSERT_TRUE(pc_->delete_file("C:\\WINDOWS\\WIN.COM"));
  run("COM2 OFF");
  struct Text {
    std::string text;
    const char* stream;
  };
  const Text kTexts[] = {
      {"torvi.c version 1.0 Com Port Address: 02f8\n", "stdout"},
      {"Power has failed - shutting system off in 10 seconds\n", "stderr"},
      {"\r10  ", "stderr"},
      {"\r1  ", "stderr"},
      {"\nPower was restored - restarting Windows\n", "stderr"},
      {"Power failed and failed to restart Windows\n", "stderr"},
  };
  for (const Text& t : kTexts) {
    int at = printed(t.text);
    ASSERT_GE(at, 0) << t.text;
    // printed() ignores the stream, so the full comparison here is what pins each text to stdout
    // or stderr.
    EXPECT_EQ(trace_.events[at].text, std::string(t.stream) + " " + sim::quoted(t.text));
  }
}

// On battery, DTR rising switches the supply off: nothing of TORVI runs after it.
TEST_F(TorviTest, OnBatteryTheSupplySwitchesOffAtTheRequest) {
  pc_->set_mains(false);
  run("COM2 OFF");
  // The write of 00 that ends a run on mains is missing, because the supply is gone by then.
  EXPECT_EQ(outs(), std::vector<std::string>{"out 02fc 03"});
  int raise = position("out 02fc 03");
  EXPECT_GT(position("dtr 1"), raise);
  EXPECT_GT(position("rts 1"), raise);
  EXPECT_LT(printed("\nPower was restored - restarting Windows\n"), 0);
  EXPECT_FALSE(pc_->powered());
}

}  // namespace
