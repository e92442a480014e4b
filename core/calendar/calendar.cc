/*
 * Converts between calendar dates and day counts, splits a time in seconds into its day and second
 * of the day, and formats both. The functions are pure and check no ranges, so callers must pass
 * months 1 to 12. A time is shown by passing dayOf to isoDate and secondOfDay to clockText.
 */
#include "core/calendar/calendar.h"

#include <cstdio>

namespace core {

// Howard Hinnant's algorithms: eras of 400 years, years starting in March
// so that the leap day comes last.
int64_t daysFromCivil(const CivilDate& date) {
  int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // March becomes 0, January 10 and February 11, matching the year moved back above.
  int64_t mp = (date.month + 9) % 12;
  int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 0000-03-01 to 1970-01-01.
  return era * 146097 + doe - 719468;
}

CivilDate civilFromDays(int64_t days) {
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  CivilDate date;
  date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.year = yoe + era * 400 + (date.month <= 2 ? 1 : 0);
  return date;
}

int daysInMonth(int64_t year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month indexes the table unchecked; 0 or 13 would read outside it.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

int64_t dayOf(int64_t seconds) {
  int64_t d = seconds / kSecondsPerDay;
  // Division truncates toward zero, so a negative remainder needs one day less: -1 gives day -1,
  // and secondOfDay then gives 86399.
  return seconds % kSecondsPerDay < 0 ? d - 1 : d;
}

int64_t secondOfDay(int64_t seconds) {
  return seconds - dayOf(seconds) * kSecondsPerDay;
}

std::string isoDate(int64_t days) {
  CivilDate d = civilFromDays(days);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d",
                static_cast<long long>(d.year), d.month, d.day);
  return text;
}

// Hours are not wrapped at 24; pass a value from secondOfDay.
std::string clockText(int64_t second_of_day, bool with_seconds) {
  int h = static_cast<int>(second_of_day / 3600);
  int m = static_cast<int>(second_of_day / 60 % 60);
  int s = static_cast<int>(second_of_day % 60);
  char text[16];
  if (with_seconds) {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s);
  } else {
    std::snprintf(text, sizeof text, "%02d:%02d", h, m);
  }
  return text;
}

}  // namespace core
