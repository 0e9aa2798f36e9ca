#include <gtest/gtest.h>

#include "common/date_time.h"
#include "common/jst_time.h"

namespace tobrel {
namespace {

TEST(DateTime, EncodesTheDayCountAndReadsItBack) {
    // Day 0 is 30 December 1899; 1 January 1900 is day 2.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30, 0, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1, 0, 0, 0), 2.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2014, 4, 13, 12, 0, 0), 41742.5);

    const TDateTime t = EncodeDateTime(2014, 4, 13, 22, 49, 2);
    const TDateTimeParts p = DecodeDateTime(t);
    EXPECT_EQ(p.year, 2014);
    EXPECT_EQ(p.month, 4);
    EXPECT_EQ(p.day, 13);
    EXPECT_EQ(FormatTime(t), "22:49:02");
    EXPECT_EQ(FormatDateTime(t), "2014/04/13 22:49:02");
}

TEST(DateTime, NoTimeFormatsAsMidnight) { EXPECT_EQ(FormatTime(0), "00:00:00"); }

TEST(DateTime, ValidatesCalendarAndClock) {
    EXPECT_TRUE(IsValidDateTime(2016, 2, 29, 23, 59, 59));
    EXPECT_FALSE(IsValidDateTime(2014, 2, 29, 0, 0, 0));
    EXPECT_FALSE(IsValidDateTime(1900, 2, 29, 0, 0, 0));
    EXPECT_FALSE(IsValidDateTime(2014, 13, 1, 0, 0, 0));
    EXPECT_FALSE(IsValidDateTime(2014, 4, 31, 0, 0, 0));
    EXPECT_FALSE(IsValidDateTime(2014, 4, 1, 24, 0, 0));
    EXPECT_FALSE(IsValidDateTime(2014, 4, 1, 0, 60, 0));
    EXPECT_FALSE(IsValidDateTime(0, 4, 1, 0, 0, 0));
}

TEST(DateTime, SecondsBetweenRoundsToWholeSeconds) {
    const TDateTime a = EncodeDateTime(2014, 4, 13, 23, 59, 50);
    const TDateTime b = EncodeDateTime(2014, 4, 14, 0, 0, 20);
    EXPECT_EQ(SecondsBetween(a, b), 30);
    EXPECT_EQ(SecondsBetween(b, a), -30);
}

// Japan's time is UTC+9 all year, into the next day and year too, with
// its milliseconds.
TEST(DateTime, JapanTimeIsNineHoursAheadOfUtc) {
    const TUnixMs noon = *ParseIsoTime("2026-12-14T02:05:59.250Z");
    EXPECT_EQ(FormatDateTime(JapanTime(noon)), "2026/12/14 11:05:59");
    EXPECT_EQ(DecodeDateTime(JapanTime(noon)).millisecond, 250);
    EXPECT_EQ(FormatDateTime(JapanTime(*ParseIsoTime("2026-12-31T15:00:00Z"))),
              "2027/01/01 00:00:00");
    EXPECT_EQ(FormatDateTime(JapanTime(*ParseIsoTime("2026-07-01T00:00:00+09:00"))),
              "2026/07/01 00:00:00");
}

} // namespace
} // namespace tobrel
