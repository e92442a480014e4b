// UTC calendar arithmetic on day counts since 1970-01-01 (proleptic
// Gregorian), for any date a table or the spacecraft clock can hold.
#ifndef CORE_CALENDAR_CALENDAR_H_
#define CORE_CALENDAR_CALENDAR_H_

#include <cstdint>
#include <string>

namespace core {

inline constexpr int64_t kSecondsPerDay = 86400;

struct CivilDate {
  int64_t year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

int64_t daysFromCivil(const CivilDate& date);
CivilDate civilFromDays(int64_t days);
int daysInMonth(int64_t year, int month);

// Days and seconds of the day of a time in seconds since 1970 (floored, so
// a time before 1970 falls on its own day too).
int64_t dayOf(int64_t seconds);
int64_t secondOfDay(int64_t seconds);

// "1992-04-19", "11:40:00", "11:40".
std::string isoDate(int64_t days);
std::string clockText(int64_t second_of_day, bool with_seconds);

}  // namespace core

#endif  // CORE_CALENDAR_CALENDAR_H_
