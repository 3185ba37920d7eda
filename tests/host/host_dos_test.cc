// The DOS program services on Linux: the local time by the system's time zone rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/dos.h"

namespace {

/// Sets TZ for one test and puts the old value back.
class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_)
      old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TimeZone() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(DosTime, LocalTimeFollowsTheTimeZoneRule) {
  struct Case {
    const char* tz;  ///< POSIX rules, so that no time zone files are needed
    dos::time_t t;
    int year, mon, mday, wday, yday, hour, min, sec;
  } cases[] = {
      {"UTC0", 0, 70, 0, 1, 4, 0, 0, 0, 0},
      {"UTC0", 757587907, 94, 0, 3, 1, 2, 9, 5, 7},     // Mon Jan 03 09:05:07 1994
      {"XYZ-3", 757587907, 94, 0, 3, 1, 2, 12, 5, 7},   // three hours east
      {"XYZ10", 757587907, 94, 0, 2, 0, 1, 23, 5, 7},   // ten hours west: the day before
      {"UTC0", 951782400, 100, 1, 29, 2, 59, 0, 0, 0},  // 2000-02-29, a leap day
  };
  for (const auto& c : cases) {
    TimeZone zone(c.tz);
    dos::tm t = dos::localtime(c.t);
    EXPECT_EQ(t.tm_year, c.year) << c.tz << " " << c.t;
    EXPECT_EQ(t.tm_mon, c.mon) << c.tz << " " << c.t;
    EXPECT_EQ(t.tm_mday, c.mday) << c.tz << " " << c.t;
    EXPECT_EQ(t.tm_wday, c.wday) << c.tz << " " << c.t;
    EXPECT_EQ(t.tm_yday, c.yday) << c.tz << " " << c.t;
    EXPECT_EQ(t.tm_hour, c.hour) << c.tz << " " << c.t;
    EXPECT_EQ(t.tm_min, c.min) << c.tz << " " << c.t;
    EXPECT_EQ(t.tm_sec, c.sec) << c.tz << " " << c.t;
  }
}

TEST(DosTime, NowIsTheSystemClock) {
  auto before = static_cast<dos::time_t>(std::time(nullptr));
  dos::time_t now = dos::time();
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 2);
}

}  // namespace
