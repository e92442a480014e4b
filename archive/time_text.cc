/*
 * Turns seconds since 1970 into a 20-character UTC text and reads such texts back. Both directions
 * split the time into a day count and a second of the day, and convert the days by way of years
 * that start in March, in eras of 400 years (146097 days). Writing cannot fail, while parsing
 * yields nullopt for text that breaks the layout or names no real date. There is no shared state.
 */
#include "archive/time_text.h"

#include <cstring>

namespace archive {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The shift numbers March 0 and February 11, so the leap day ends the year. The -3 wraps in
  // unsigned arithmetic and still gives the right small sum.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

void two(unsigned value, char* out) {
  out[0] = static_cast<char>('0' + value / 10 % 10);
  out[1] = static_cast<char>('0' + value % 10);
}

// On failure `value` is left as it was, so the caller's zero defaults hold.
bool digits(std::string_view text, size_t at, size_t n, int* value) {
  if (text.size() < at + n) return false;
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

}  // namespace

void writeIsoTime(int64_t seconds, char* out) {
  // Rounds down, so that `rest` is never negative: -1 gives day -1 and rest 86399, written as
  // 1969-12-31T23:59:59Z.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const int64_t rest = seconds - days * 86400;
  int64_t year;
  unsigned month, day;
  civilFromDays(days, &year, &month, &day);
  // The field has four digits: years below 0 show as 0000, and above 9999 only the last four
  // digits remain.
  const unsigned y = static_cast<unsigned>(year < 0 ? 0 : year);
  out[0] = static_cast<char>('0' + y / 1000 % 10);
  out[1] = static_cast<char>('0' + y / 100 % 10);
  two(y % 100, out + 2);
  out[4] = '-';
  two(month, out + 5);
  out[7] = '-';
  two(day, out + 8);
  out[10] = 'T';
  two(static_cast<unsigned>(rest / 3600), out + 11);
  out[13] = ':';
  two(static_cast<unsigned>(rest / 60 % 60), out + 14);
  out[16] = ':';
  two(static_cast<unsigned>(rest % 60), out + 17);
  out[19] = 'Z';
}

std::string isoTime(int64_t seconds) {
  char text[20];
  writeIsoTime(seconds, text);
  // No terminating NUL is written, so the length must be given.
  return std::string(text, 20);
}

std::optional<int64_t> parseIsoTime(std::string_view text) {
  if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) {
    text.remove_suffix(1);
  }
  int year, month, day, hour = 0, minute = 0, second = 0;
  // The size tests come before the indexing they guard; their order matters.
  if (!digits(text, 0, 4, &year) || text.size() < 10 || text[4] != '-' ||
      !digits(text, 5, 2, &month) || text[7] != '-' ||
      !digits(text, 8, 2, &day)) {
    return std::nullopt;
  }
  if (text.size() > 10) {
    if ((text[10] != 'T' && text[10] != 't' && text[10] != ' ') ||
        !digits(text, 11, 2, &hour) || text.size() < 16 || text[13] != ':' ||
        !digits(text, 14, 2, &minute)) {
      return std::nullopt;
    }
    if (text.size() > 16) {
      if (text.size() != 19 || text[16] != ':' ||
          !digits(text, 17, 2, &second)) {
        return std::nullopt;
      }
    }
  }
  // Second 60 is let through and carries over: 23:59:60 becomes the next day's 00:00:00.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
      minute > 59 || second > 60) {
    return std::nullopt;
  }
  int64_t y = year;
  unsigned m = static_cast<unsigned>(month), d = static_cast<unsigned>(day);
  const int64_t days = daysFromCivil(y, m, d);
  int64_t check_year;
  unsigned check_month, check_day;
  civilFromDays(days, &check_year, &check_month, &check_day);
  // A day the month lacks comes back changed: 1992-02-30 returns as March 1 and is refused.
  if (check_month != m || check_day != d) return std::nullopt;
  return days * 86400 + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
}

}  // namespace archive
