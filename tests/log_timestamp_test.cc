// The timestamp text of log messages, read from the simulated PC's clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "log/timestamp.h"
#include "platform/sim/sim_pc.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_folder.h"

namespace {

// Each row sets the simulated PC's clock to one moment and compares the whole text timestamp_text
// writes, line end included; the weekday is never passed in, so it has to follow from the date.
struct Moment {
  int year, month, day, hour, minute, second;
  const char* text;
};

// The rows cover one-digit fields that need a leading zero, a leap day, the last second of a day
// and midnight as 00:00:00.
const Moment kMoments[] = {
    {1994, 1, 3, 9, 5, 7, "Mon Jan 03 09:05:07 1994\n"},
    {1997, 12, 21, 10, 28, 0, "Sun Dec 21 10:28:00 1997\n"},
    {1996, 2, 29, 23, 59, 59, "Thu Feb 29 23:59:59 1996\n"},
    {2000, 7, 1, 0, 0, 0, "Sat Jul 01 00:00:00 2000\n"},
    {1999, 12, 31, 12, 0, 1, "Fri Dec 31 12:00:01 1999\n"},
};

class TimestampTest : public ::testing::TestWithParam<Moment> {};

TEST_P(TimestampTest, WeekdayMonthAndTwoDigitFields) {
  support::TempFolder folder;
  {
    sim::SimPC pc(folder.path(), sim::Programs{});
    const Moment& m = GetParam();
    pc.set_clock(m.year, m.month, m.day, m.hour, m.minute, m.second);
    char buffer[kTimestampSize];
    EXPECT_STREQ(timestamp_text(buffer), m.text);
    // 24 visible characters plus the newline; the terminating NUL needs a 26th byte in the buffer.
    EXPECT_EQ(std::string(buffer).size(), 25u);
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, TimestampTest, ::testing::ValuesIn(kMoments),
                         [](const auto& info) {
                           // The text holds spaces and colons, which gtest does not allow in a
                           // test name.
                           return support::case_name(info.param.text, info.index);
                         });

}  // namespace
