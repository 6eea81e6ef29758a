// Seconds since 1904 and the calendar record, both ways.
#include <gtest/gtest.h>

#include "DateTimeUtils.h"
#include "MacOSTesting.h"

namespace {

TEST(DateTime, SecondsAndCalendarConvertBothWays) {
  const struct {
    unsigned long secs;
    DateTimeRec date;
  } cases[] = {
      {0, {1904, 1, 1, 0, 0, 0, 6}},                       // a Friday
      {86399, {1904, 1, 1, 23, 59, 59, 6}},
      {5097600, {1904, 2, 29, 0, 0, 0, 2}},                // leap day, a Monday
      {2082844800UL, {1970, 1, 1, 0, 0, 0, 5}},            // a Thursday
      {3256729766UL, {2007, 3, 14, 15, 9, 26, 4}},         // a Wednesday
      {3029529600UL, {2000, 1, 1, 0, 0, 0, 7}},            // a Saturday; 2000 is a leap year
      {4294967295UL, {2040, 2, 6, 6, 28, 15, 2}},          // the last second the clock holds
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.secs);
    DateTimeRec d = {};
    SecondsToDate(c.secs, &d);
    EXPECT_EQ(d.year, c.date.year);
    EXPECT_EQ(d.month, c.date.month);
    EXPECT_EQ(d.day, c.date.day);
    EXPECT_EQ(d.hour, c.date.hour);
    EXPECT_EQ(d.minute, c.date.minute);
    EXPECT_EQ(d.second, c.date.second);
    EXPECT_EQ(d.dayOfWeek, c.date.dayOfWeek);
    unsigned long back = 1;
    DateToSeconds(&c.date, &back);
    EXPECT_EQ(back, c.secs);
  }
}

TEST(DateTime, ClockCanBeSetByATest) {
  TLDate_SetNow(3256729766UL);
  unsigned long now = 0;
  GetDateTime(&now);
  EXPECT_EQ(now, 3256729766UL);
  TLDate_SetNow(0);
  GetDateTime(&now);
  EXPECT_GT(now, 3800000000UL) << "the machine's clock, well after 2024";
}

}  // namespace
