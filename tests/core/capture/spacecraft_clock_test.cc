/*
 * Checks how a signed 32-bit count of seconds since 1970 becomes a calendar time, a day number, a
 * second of the day and text, and how such a count is read from a capture. Fixed tables come
 * first, then a sweep of the 32-bit range against the C library. The reading tests refill a
 * CaptureStream, read one field and look at the result.
 */
#include "core/capture/spacecraft_clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "core/capture/capture_stream.h"
#include "tests/support/walk_fakes.h"

namespace {

TEST(SpacecraftClockTest, CalendarTable) {
  struct Case {
    int32_t seconds;
    int year, month, day, hour, minute, second;
  };
  // The lowest count is written as a subtraction because 2147483648 does not fit an int. 725846399
  // and 725846400 hold the turn of a year from both sides.
  const Case cases[] = {
      {0, 1970, 1, 1, 0, 0, 0},
      {694224000, 1992, 1, 1, 0, 0, 0},
      {699321600, 1992, 2, 29, 0, 0, 0},
      {699408000, 1992, 3, 1, 0, 0, 0},
      {725846399, 1992, 12, 31, 23, 59, 59},
      {725846400, 1993, 1, 1, 0, 0, 0},
      {951782400, 2000, 2, 29, 0, 0, 0},
      {2147483647, 2038, 1, 19, 3, 14, 7},
      {699364800, 1992, 2, 29, 12, 0, 0},
      {-1, 1969, 12, 31, 23, 59, 59},
      {-86400, 1969, 12, 31, 0, 0, 0},
      {-63158400, 1968, 1, 1, 0, 0, 0},
      {-2147483647 - 1, 1901, 12, 13, 20, 45, 52},
  };
  for (const Case& c : cases) {
    core::SpacecraftTime t = core::toCalendar(c.seconds);
    EXPECT_EQ(t.year, c.year) << c.seconds;
    EXPECT_EQ(t.month, c.month) << c.seconds;
    EXPECT_EQ(t.day, c.day) << c.seconds;
    EXPECT_EQ(t.hour, c.hour) << c.seconds;
    EXPECT_EQ(t.minute, c.minute) << c.seconds;
    EXPECT_EQ(t.second, c.second) << c.seconds;
  }
}

TEST(SpacecraftClockTest, DaysAndSecondsOfTheDay) {
  // Days round down, not toward zero, so the second of the day stays within 0 to 86399 for
  // negative counts too: -86401 is -2 * 86400 + 86399.
  const struct {
    int32_t seconds;
    int32_t day;
    int32_t of_day;
  } kCases[] = {
      {0, 0, 0},
      {86399, 0, 86399},
      {86400, 1, 0},
      {-1, -1, 86399},
      {-86400, -1, 0},
      {-86401, -2, 86399},
      {2147483647, 24855, 11647},
      {-2147483647 - 1, -24856, 74752},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(core::dayNumber(c.seconds), c.day) << c.seconds;
    EXPECT_EQ(core::secondsOfDay(c.seconds), c.of_day) << c.seconds;
  }
}

// Against the calendar of the C library (UTC) for counts of every sign:
// a stride that lands on every second of the day in turn, and the seconds
// around the ends of the range, 1970 and the years' ends.
void expectCivilCalendar(int64_t s) {
  const time_t when = static_cast<time_t>(s);
  struct tm expected;
  ASSERT_NE(gmtime_r(&when, &expected), nullptr) << s;
  const int32_t count = static_cast<int32_t>(s);
  const core::SpacecraftTime t = core::toCalendar(count);
  ASSERT_EQ(t.seconds, count);
  ASSERT_EQ(t.year, expected.tm_year + 1900) << s;
  ASSERT_EQ(t.month, expected.tm_mon + 1) << s;
  ASSERT_EQ(t.day, expected.tm_mday) << s;
  ASSERT_EQ(t.hour, expected.tm_hour) << s;
  ASSERT_EQ(t.minute, expected.tm_min) << s;
  ASSERT_EQ(t.second, expected.tm_sec) << s;
  const int64_t of_day =
      expected.tm_hour * 3600 + expected.tm_min * 60 + expected.tm_sec;
  ASSERT_EQ(core::secondsOfDay(count), of_day) << s;
  // Widened before multiplying: the lowest day, -24856, gives -2147558400, which is below the
  // 32-bit range until its 74752 seconds are added.
  ASSERT_EQ(int64_t{core::dayNumber(count)} * 86400 + of_day, s) << s;
}

TEST(SpacecraftClockTest, EveryCountMatchesTheCivilCalendar) {
  constexpr int64_t kFirst = -2147483647 - 1;
  constexpr int64_t kLast = 2147483647;
  // A day less one second, so the time of day steps back by one second each turn: 74752, then
  // 74751. The counter has 64 bits so that it can pass kLast and end the loop.
  for (int64_t s = kFirst; s <= kLast; s += 86400 - 1) {
    // A failed ASSERT returns only from the helper; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(expectCivilCalendar(s));
  }
  std::vector<int64_t> edges = {kFirst, kLast, 0};
  for (int year = 1902; year <= 2038; ++year) {
    struct tm start = {};
    start.tm_year = year - 1900;
    // tm_mon stays 0 for January, but days count from 1; a 0 would mean 31 December of the year
    // before.
    start.tm_mday = 1;
    edges.push_back(timegm(&start));
  }
  for (int64_t edge : edges) {
    for (int64_t s = edge - 90000; s <= edge + 90000; s += 7) {
      // The windows around kFirst and kLast reach outside the range, where the helper's cast to
      // int32_t would change the value.
      if (s >= kFirst && s <= kLast) {
        ASSERT_NO_FATAL_FAILURE(expectCivilCalendar(s));
      }
    }
  }
}

TEST(SpacecraftClockTest, TextForms) {
  const struct {
    int32_t seconds;
    const char* time_of_day;
  } kCases[] = {
      {9 * 3600 + 8 * 60 + 7, "09:08:07"},
      {699364800 + 86399, "11:59:59"},
      {2147483647, "03:14:07"},
      {-1, "23:59:59"},
      {-86400, "00:00:00"},
  };
  for (const auto& c : kCases) {
    // Exactly the eight characters of HH:MM:SS with no room for a terminating zero, hence the
    // explicit length below.
    char text[8];
    core::writeTimeOfDay(c.seconds, text);
    EXPECT_EQ(std::string(text, sizeof text), c.time_of_day) << c.seconds;
  }
  EXPECT_EQ(core::twoDigits(5), "05");
  EXPECT_EQ(core::twoDigits(19), "19");
}

TEST(SpacecraftClockTest, TimeFieldIsLittleEndianAndUnescaped) {
  struct Case {
    std::string bytes;
    int32_t seconds;
    // Counted in bytes as captured, so an escaped pair adds two.
    int advances;
  };
  // DB DC stands for C0 and DB DD for DB. The first case is therefore C0 75 AF 29, low byte first
  // 0x29AF75C0, which is 699364800.
  const Case cases[] = {
      {"\xDB\xDC\x75\xAF\x29", 699364800, 5},
      {std::string("\x10\x32\x54\x76", 4), 0x76543210, 4},
      {std::string("\x00\x00\x00\x80", 4), -2147483647 - 1, 4},
      {"\xDB\xDD\xDB\xDD\xDB\xDC\xDB\xDC", static_cast<int32_t>(0xC0C0DBDBu),
       8},
  };
  for (const Case& c : cases) {
    core::CaptureStream stream(core::kShortHeaderCapacity);
    // The added mark shows that reading stops on the first byte behind the field.
    test_support::openBytes(stream, c.bytes + "!");
    ASSERT_TRUE(stream.refill());
    stream.resetFrameLength();
    int32_t seconds = 0;
    EXPECT_TRUE(core::readTimeField(stream, &seconds));
    EXPECT_EQ(seconds, c.seconds);
    EXPECT_EQ(stream.frameLength(), c.advances);
    EXPECT_EQ(stream.current(), '!');
  }
}

TEST(SpacecraftClockTest, TimeFieldCutByTheEndOfTheCaptureIsTold) {
  // Four bytes and nothing after them are a whole field; fewer are not.
  const std::string field("\x10\x32\xDB\xDC", 4);
  for (size_t kept = 1; kept <= field.size(); ++kept) {
    core::CaptureStream stream(core::kShortHeaderCapacity);
    test_support::openBytes(stream, field.substr(0, kept));
    ASSERT_TRUE(stream.refill());
    int32_t seconds = 0;
    EXPECT_FALSE(core::readTimeField(stream, &seconds)) << kept;
    EXPECT_TRUE(stream.exhausted());
  }
  core::CaptureStream stream(core::kShortHeaderCapacity);
  test_support::openBytes(stream, std::string("\x10\x32\x54\x76", 4));
  ASSERT_TRUE(stream.refill());
  int32_t seconds = 0;
  EXPECT_TRUE(core::readTimeField(stream, &seconds));
  EXPECT_EQ(seconds, 0x76543210);
}

}  // namespace
