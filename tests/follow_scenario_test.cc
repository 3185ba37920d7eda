// Following a UPS on the simulated PC: the followed server's status on the scenario's timeline,
// read every five seconds as the port's CTS, so that the power watch's samples and times are
// those of a UPS on the cable; a critical UPS begins the shutdown at the next poll with its line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/light_run.h"

namespace {

using light_test::Outcome;

const char kBase[] =
    "cwd C:\\\n"
    "ini Comport=1\n"
    "ini UPSFunction=1\n"
    "ini UPSShutdowntime=10\n"
    "exitwindows refused\n"
    "follow ups@192.168.1.10\n"
    "start\n";

Outcome run_following(const std::string& timeline, const std::string& end = "6m") {
  return light_test::run(std::string(kBase) + timeline + "end " + end + "\n");
}

TEST(FollowScenario, OnBatteryIsReadAtThePollAndCountedAsCtsOnTheCable) {
  // CTS from the poll at 1m, as `cts on` at 1m would: the samples at 74 s, 89 s and 104 s.
  Outcome followed = run_following("at 1m ups OB\nat 3m ups OL\n");
  Outcome cabled = light_test::run(
      "ini Comport=1\nini UPSFunction=1\nini UPSShutdowntime=10\nexitwindows refused\nstart\n"
      "at 1m cts on\nat 3m cts off\nend 6m\n");
  ASSERT_EQ(followed.result.exit_status, 0);
  EXPECT_EQ(followed.times_of("log \"**********************  Power failed on"),
            std::vector<int64_t>{104000});
  EXPECT_EQ(followed.times_of("log \"**********************  Power failed on"),
            cabled.times_of("log \"**********************  Power failed on"));
  EXPECT_EQ(followed.times_of("log \"Power restored and stable by"),
            cabled.times_of("log \"Power restored and stable by"));
  EXPECT_EQ(followed.log_count("Preparing for system shutdown"), 0) << followed.log;
  EXPECT_TRUE(followed.result.warnings.empty());
}

TEST(FollowScenario, ACriticalUpsBeginsTheShutdownAtTheNextPollWithOneLine) {
  struct Row {
    const char* timeline;
    const char* line;
    int64_t at;  ///< when the line comes
  } rows[] = {
      {"at 1m ups \"OB FSD\"\n", "Forced shutdown requested by the UPS server on ", 60000},
      {"at 1m ups \"OL FSD\"\n", "Forced shutdown requested by the UPS server on ", 60000},
      {"at 1m ups OB\nat 2m2s ups \"OB LB\"\n", "Battery low on ", 125000},
      // Last heard on battery at 1m30s; 15 s later it is critical, at the poll of 1m45s.
      {"at 1m ups OB\nat 1m31s ups gone\n", "Lost contact with the UPS while on battery on ",
       105000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.timeline);
    Outcome o = run_following(r.timeline);
    ASSERT_EQ(o.result.exit_status, 0);
    std::string prefix = std::string("log \"") + r.line;
    EXPECT_EQ(o.times_of(prefix), std::vector<int64_t>{r.at}) << o.log;
    EXPECT_EQ(o.times_of("caption \"Vantrel - SHUTTING SYSTEM DOWN").size(), 1u);
    EXPECT_EQ(o.times_of("caption \"Vantrel - SHUTTING SYSTEM DOWN").front(), r.at);
    // Stage 1 at the watch's next sample.
    auto program = o.times_of("log \"Preparing for system shutdown");
    ASSERT_EQ(program.size(), 1u) << o.log;
    EXPECT_GT(program[0], r.at);
    EXPECT_LE(program[0], r.at + 15000);
  }
}

TEST(FollowScenario, ContactLostAndBackOnMainsIsSaidOnceEach) {
  Outcome o = run_following("at 1m ups gone\nat 2m ups back\n", "4m");
  EXPECT_EQ(o.log_count("Lost contact with UPS ups@192.168.1.10: the server did not answer"), 1)
      << o.log;
  EXPECT_EQ(o.log_count("Contact with UPS ups@192.168.1.10 is back\n"), 1) << o.log;
  EXPECT_EQ(o.log_count("Power failed"), 0);
  EXPECT_EQ(o.log_count("Preparing for system shutdown"), 0);
}

TEST(FollowScenario, TheStatementsAreCheckedAndUpsNeedsAFollowedUps) {
  for (const char* bad : {"follow ups\nstart\n", "follow\nstart\n", "follow a@b c\nstart\n",
                          "start\nat 1m ups\n", "start\nat 1m ups OB OL\n", "ups OB\nstart\n",
                          "start\nat 1m follow a@b\n"}) {
    runner::RunResult r = runner::run_scenario(bad, "bad.scn", runner::RunOptions{});
    EXPECT_EQ(r.exit_status, 2) << bad;
  }
  runner::RunResult unfollowed =
      runner::run_scenario("start\nat 1m ups OB\nend 2m\n", "x.scn", runner::RunOptions{});
  EXPECT_EQ(unfollowed.exit_status, 0);
  ASSERT_EQ(unfollowed.warnings.size(), 1u);
  EXPECT_NE(unfollowed.warnings[0].find("follows no UPS"), std::string::npos);
}

}  // namespace
