/*
 * Checks the conversion between calendar dates and day numbers counted from 1 January 1970, along
 * with month lengths, the split of seconds into day and time of day, and clock texts. A table of
 * known dates ties the numbers to the calendar. A walk over two million consecutive days then
 * checks each step between neighbours; it needs the table, because it takes its starting date from
 * the function under test.
 */
#include "core/calendar/calendar.h"

#include <gtest/gtest.h>

namespace {

TEST(CalendarTest, KnownDays) {
  // Year 0 counts as a leap year: day -719469 is its 29 February and -719468 its 1 March.
  const struct {
    int64_t days;
    core::CivilDate date;
    const char* iso;
  } kCases[] = {
      {0, {1970, 1, 1}, "1970-01-01"},
      {-1, {1969, 12, 31}, "1969-12-31"},
      {8144, {1992, 4, 19}, "1992-04-19"},
      {11016, {2000, 2, 29}, "2000-02-29"},
      {-25508, {1900, 3, 1}, "1900-03-01"},  // 1900 has no leap day
      {-24856, {1901, 12, 13}, "1901-12-13"},
      {24855, {2038, 1, 19}, "2038-01-19"},
      {-719468, {0, 3, 1}, "0000-03-01"},
      {-719469, {0, 2, 29}, "0000-02-29"},
      {2932896, {9999, 12, 31}, "9999-12-31"},
  };
  for (const auto& c : kCases) {
    const core::CivilDate date = core::civilFromDays(c.days);
    EXPECT_EQ(date.year, c.date.year) << c.days;
    EXPECT_EQ(date.month, c.date.month) << c.days;
    EXPECT_EQ(date.day, c.date.day) << c.days;
    EXPECT_EQ(core::daysFromCivil(c.date), c.days) << c.iso;
    EXPECT_EQ(core::isoDate(c.days), c.iso);
  }
}

// Day after day from the year -768 to 4707, eras before the year 0
// included: each date follows the one before by the month lengths, and
// converts back to its number.
TEST(CalendarTest, ConsecutiveDaysStepThroughTheMonths) {
  core::CivilDate expected = core::civilFromDays(-1000000);
  for (int64_t days = -1000000; days <= 1000000; ++days) {
    const core::CivilDate date = core::civilFromDays(days);
    ASSERT_EQ(date.year, expected.year) << days;
    ASSERT_EQ(date.month, expected.month) << days;
    ASSERT_EQ(date.day, expected.day) << days;
    ASSERT_EQ(core::daysFromCivil(date), days);
    // Steps the expected date: after 28 February 1900 the day becomes 29, past the month's 28, so
    // it goes to 1 March.
    if (++expected.day > core::daysInMonth(expected.year, expected.month)) {
      expected.day = 1;
      if (++expected.month > 12) {
        expected.month = 1;
        ++expected.year;
      }
    }
  }
}

TEST(CalendarTest, MonthLengths) {
  EXPECT_EQ(core::daysInMonth(1992, 2), 29);
  EXPECT_EQ(core::daysInMonth(1993, 2), 28);
  // A century year is a leap year just when 400 divides it: 2000 but not 1900.
  EXPECT_EQ(core::daysInMonth(1900, 2), 28);
  EXPECT_EQ(core::daysInMonth(2000, 2), 29);
  EXPECT_EQ(core::daysInMonth(1992, 4), 30);
  EXPECT_EQ(core::daysInMonth(1992, 12), 31);
}

// Floored on both sides of 1970, and far past the clock's 32-bit range.
TEST(CalendarTest, DaysAndSecondsOfTheDayAreFloored) {
  // Day times 86400 plus second of day must give the input back: -86401 is -2 * 86400 + 86399.
  // Truncating division would put -1 in day 0.
  const struct {
    int64_t seconds, day, of_day;
  } kCases[] = {
      {86399, 0, 86399},
      {-1, -1, 86399},
      {-86400, -1, 0},
      {-86401, -2, 86399},
      {86400LL * 3000000 + 5, 3000000, 5},
      {-86400LL * 3000000 - 5, -3000001, 86395},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(core::dayOf(c.seconds), c.day) << c.seconds;
    EXPECT_EQ(core::secondOfDay(c.seconds), c.of_day) << c.seconds;
  }
}

TEST(CalendarTest, ClockTexts) {
  EXPECT_EQ(core::clockText(11 * 3600 + 40 * 60, true), "11:40:00");
  // Without seconds the 59 are dropped, not rounded up to 11:41.
  EXPECT_EQ(core::clockText(11 * 3600 + 40 * 60 + 59, false), "11:40");
  EXPECT_EQ(core::clockText(0, true), "00:00:00");
  EXPECT_EQ(core::clockText(86399, true), "23:59:59");
}

}  // namespace
