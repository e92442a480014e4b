/*
 * Splits a signed count of seconds since 1970 into calendar fields and formats dates as text.
 * Counts from 0 up go through year arithmetic and cumulative-day tables, negative ones through the
 * general calendar functions. Both paths share one split of the time of day.
 */
#include "core/capture/spacecraft_clock.h"

#include "core/calendar/calendar.h"

namespace core {
namespace {

constexpr int32_t kCommonYearSeconds = 31536000;
constexpr int32_t kLeapYearSeconds = 31622400;
constexpr int32_t kDaySeconds = 86400;

// Entry m counts the days through the end of month m: day 60 is March 1 here, but February 29 by
// the leap table.
constexpr int kCommonYearDays[13] = {0,   31,  59,  90,  120, 151, 181,
                                     212, 243, 273, 304, 334, 365};
constexpr int kLeapYearDays[13] = {0,   31,  60,  91,  121, 152, 182,
                                   213, 244, 274, 305, 335, 366};

void setTimeOfDay(int32_t seconds_of_day, SpacecraftTime* t) {
  t->hour = seconds_of_day / 3600;
  t->minute = seconds_of_day % 3600 / 60;
  t->second = seconds_of_day % 60;
}

}  // namespace

SpacecraftTime toCalendar(int32_t seconds) {
  SpacecraftTime t;
  t.seconds = seconds;
  if (seconds < 0) {
    const CivilDate date = civilFromDays(dayOf(seconds));
    t.year = static_cast<int>(date.year);
    t.month = date.month;
    t.day = date.day;
    setTimeOfDay(static_cast<int32_t>(secondOfDay(seconds)), &t);
    return t;
  }
  int32_t years = seconds / kCommonYearSeconds;
  int32_t rest = seconds % kCommonYearSeconds;
  // Leap days before January 1 of the estimated year, so that year's own is taken off again: 1973
  // gives 493 - 492 = 1, 1972 gives 1 - 1 = 0.
  int32_t leap_days = (1970 + years) / 4 - 1970 / 4;
  if ((1970 + years) % 4 == 0) --leap_days;
  rest -= leap_days * kDaySeconds;
  // Counting in 365-day years overshoots by one year at most: 94608000 gives 1973 and -86400,
  // which becomes day 366 of 1972.
  if (rest < 0) {
    --years;
    rest += (1970 + years) % 4 == 0 ? kLeapYearSeconds : kCommonYearSeconds;
  }
  t.year = 1970 + years;
  const int* table = t.year % 4 == 0 ? kLeapYearDays : kCommonYearDays;
  int day_of_year = rest / kDaySeconds + 1;
  int month = 1;
  while (month < 12 && table[month] < day_of_year) ++month;
  t.month = month;
  t.day = day_of_year - table[month - 1];
  setTimeOfDay(rest % kDaySeconds, &t);
  return t;
}

// Pads one-character texts only; -5 and 123 stay as they are.
std::string twoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() == 1 ? "0" + text : text;
}

std::string tableDateLine(const std::string& satellite_name,
                          const SpacecraftTime& date) {
  return satellite_name + "     " + std::to_string(date.month) + "/" +
         std::to_string(date.day) + "/" + std::to_string(date.year) +
         "     UTC";
}

}  // namespace core
