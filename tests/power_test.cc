// The power-fail detector: CTS samples every 15 s, the failure and restoration messages, and
// the moment the shutdown begins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/light_run.h"

namespace {

using light_test::Event;
using light_test::Outcome;

// With the message light on and nothing to show, the period is 3000 ms from 14 s on, so the
// power samples fall at 14 s, 29 s, 44 s and every 15 s after.
constexpr int64_t kFirstSample = 14000;
constexpr int64_t kSampleStep = 15000;

int64_t sample_time(int n) {
  return kFirstSample + kSampleStep * (n - 1);
}
int sample_at(int64_t time) {
  return static_cast<int>((time - kFirstSample) / kSampleStep) + 1;
}

/// The CTS line of one sample per character: '1' on battery, '0' clear, 'p' a pulse that came
/// and went since the sample before (CTS clear, its change bit set).
std::string cts_timeline(const std::string& samples) {
  std::string text;
  bool on = false;
  for (size_t i = 0; i < samples.size(); ++i) {
    int64_t before = sample_time(static_cast<int>(i) + 1);
    char c = samples[i];
    if (c == 'p') {
      if (!on)
        text += "at " + std::to_string(before - 2000) + "ms cts on\n";
      text += "at " + std::to_string(before - 1000) + "ms cts off\n";
      on = false;
    } else if ((c == '1') != on) {
      on = c == '1';
      text += "at " + std::to_string(before - 1000) + "ms cts " + (on ? "on" : "off") + "\n";
    }
  }
  return text;
}

/// The samples at which a log line holding `text` was written.
std::vector<int> samples_logging(const Outcome& o, const std::string& text) {
  std::vector<int> samples;
  for (const Event& e : o.events) {
    if (e.text.rfind("log ", 0) == 0 && e.text.find(text) != std::string::npos) {
      samples.push_back(sample_at(e.time));
    }
  }
  return samples;
}

Outcome run_samples(const std::string& samples, const std::string& settings) {
  int64_t end = sample_time(static_cast<int>(samples.size())) + 1000;
  return light_test::run(
      "cwd C:\\\n"
      "ini MessageFunction=1\n"
      "ini UPSFunction=1\n" +
      settings + "start\n" + cts_timeline(samples) + "end " + std::to_string(end) + "ms\n");
}

struct SampleCase {
  const char* name;
  const char* settings;
  std::string samples;
  std::vector<int> failed;    ///< samples that log the failure
  std::vector<int> restored;  ///< samples that log the restoration
  int warning;                ///< the sample that begins the shutdown, 0 for none
};

void PrintTo(const SampleCase& c, std::ostream* os) {
  *os << c.name;
}

const SampleCase kSampleCases[] = {
    {"CtsAtFirstSampleIsIgnored", "", "1111", {4}, {}, 0},
    {"TwoFailSamplesAreForgotten", "", "0110000", {}, {}, 0},
    {"CountStartsAgainAfterTwo", "", "0110111", {7}, {}, 0},
    {"ThreeInARowLogOnce", "", "011111", {4}, {}, 0},
    {"ThreeClearSamplesDoNotRestore", "", "0111000", {4}, {}, 0},
    {"FourClearSamplesRestore", "", "01110000", {4}, {8}, 0},
    {"LaterOutageLogsItsOwnFailure", "", "011100001110000", {4, 11}, {8, 15}, 0},
    // A clear sample in an outage keeps the count: 15 s per fail sample from the third on, so
    // with a limit of 60 s the sixth fail sample begins the shutdown.
    {"ClearSampleKeepsBatteryTime", "ini UPSShutdowntime=1\n", "011101111", {4}, {}, 8},
    {"PulseAtCountZeroCounts", "", "0p11", {4}, {}, 0},
    {"PulseAtCountOneIsGood", "", "01p11", {}, {}, 0},
    {"ZeroMinutesShutsDownWithTheFailure", "ini UPSShutdowntime=0\n", "01111", {4}, {}, 4},
    {"DefaultFiveMinutesAtTheTwentySecondFailSample", "", "0111111111111111111111111", {4}, {}, 23},
    // The longest limit, 600 minutes held as 32767 seconds: the time on battery counts up to
    // it without wrapping, so the shutdown still comes, at the 2187th fail sample.
    {"LongestLimitIsStillReached",
     "ini UPSShutdowntime=600\n",
     "0" + std::string(2188, '1'),
     {4},
     {},
     2188},
};

class SampleTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleTest, MessagesAndShutdown) {
  const SampleCase& c = GetParam();
  Outcome o = run_samples(c.samples, c.settings);
  EXPECT_EQ(samples_logging(o, "**********************  Power failed on "), c.failed)
      << o.trace_text();
  EXPECT_EQ(samples_logging(o, "Power restored and stable by "), c.restored);
  std::vector<int> preparing = samples_logging(o, "Preparing for system shutdown");
  if (c.warning == 0) {
    EXPECT_TRUE(preparing.empty());
  } else {
    // The warning's own call shows the window; the first stage runs at the next call.
    ASSERT_FALSE(preparing.empty());
    EXPECT_EQ(preparing.front(), c.warning + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Detector, SampleTest, ::testing::ValuesIn(kSampleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Detector, MessagesAreFlushedWithTheirTimestamp) {
  Outcome o = run_samples("01110000", "clock 1997-12-21 10:28:00\n");
  // The failure at 59 s, the restoration at 119 s after the start.
  EXPECT_EQ(o.log_count("**********************  Power failed on Sun Dec 21 10:28:59 1997\n"), 1)
      << o.log;
  EXPECT_EQ(o.log_count("Power restored and stable by Sun Dec 21 10:29:59 1997\n\n"), 1) << o.log;
}

TEST(Detector, WarningShowsTheWindowWithTheShutdownCaption) {
  Outcome o = run_samples("011111", "ini UPSShutdowntime=0\n");
  std::string trace = o.trace_text();
  EXPECT_NE(trace.find("Vantrel - SHUTTING SYSTEM DOWN - CLOSE WINDOW TO ABORT"), std::string::npos)
      << trace;
}

TEST(Detector, NoPowerWatchWhenUpsFunctionIsOff) {
  Outcome o = light_test::run(
      "cwd C:\\\n"
      "ini MessageFunction=1\n"
      "ini UPSShutdowntime=0\n"
      "start\n"
      "at 10s cts on\n"
      "end 120s\n");
  EXPECT_TRUE(o.events_of("msr").empty()) << o.trace_text();
  EXPECT_EQ(o.log_count("Power failed"), 0);
  EXPECT_EQ(o.log_count("Preparing for system shutdown"), 0);
}

}  // namespace
