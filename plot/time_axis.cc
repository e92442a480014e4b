/*
 * Picks a tick step for a span of time and lists the ticks that fall inside it. The step is the
 * smallest whose estimated count fits the limit, tried from seconds up to years. One of three
 * walks then places the ticks: over multiples of the step, over days, or over months. Ticks of a
 * day or more come from the calendar functions, so uneven months and leap years are respected.
 */
#include "plot/time_axis.h"

#include <algorithm>
#include <cstdio>

#include "core/calendar/calendar.h"

namespace plot {
namespace {

enum class Unit { kSecond, kDay, kMonth, kYear };

struct Step {
  Unit unit;
  int64_t count;
  // Months and years count at a mean length, which is near enough for choosing a step; no tick is
  // placed with it.
  double seconds() const {
    switch (unit) {
      case Unit::kSecond:
        return static_cast<double>(count);
      case Unit::kDay:
        return static_cast<double>(count) * 86400.0;
      case Unit::kMonth:
        return static_cast<double>(count) * 30.44 * 86400.0;
      case Unit::kYear:
        return static_cast<double>(count) * 365.25 * 86400.0;
    }
    return 0;
  }
  std::string name() const {
    static const char* const kUnits[] = {"s", "d", "mo", "y"};
    int64_t n = count;
    const char* unit_name = kUnits[static_cast<int>(unit)];
    // Hours are tested before minutes because 7200 divides by both: it becomes "2 h", 900 becomes
    // "15 min" and 30 stays "30 s".
    if (unit == Unit::kSecond && n % 3600 == 0) {
      n /= 3600;
      unit_name = "h";
    } else if (unit == Unit::kSecond && n % 60 == 0) {
      n /= 60;
      unit_name = "min";
    }
    return std::to_string(n) + " " + unit_name;
  }
};

// Every second step divides a day, so multiples of it fall on round clock
// times.
constexpr int64_t kSecondSteps[] = {1,    2,    5,     10,    15,   30,
                                    60,   120,  300,   600,   900,  1800,
                                    3600, 7200, 10800, 21600, 43200};
constexpr int64_t kDaySteps[] = {1, 2, 5, 10};
constexpr int64_t kMonthSteps[] = {1, 2, 3, 6};

Step chooseStep(int64_t span, int max_ticks) {
  // A closed span holds at most span / step + 1 multiples of the step. For 6000 s and 8 ticks, a
  // step of 600 gives 11 and fails, while 900 gives 7.67 and is taken.
  auto fits = [&](const Step& s) {
    return static_cast<double>(span) / s.seconds() + 1 <= max_ticks;
  };
  for (int64_t n : kSecondSteps) {
    if (fits({Unit::kSecond, n})) return {Unit::kSecond, n};
  }
  for (int64_t n : kDaySteps) {
    if (fits({Unit::kDay, n})) return {Unit::kDay, n};
  }
  for (int64_t n : kMonthSteps) {
    if (fits({Unit::kMonth, n})) return {Unit::kMonth, n};
  }
  // Tries 1, 2, 5, 10, 20, 50 years and so on, with no upper bound, until a step is long enough.
  for (int64_t n = 1;; n *= 10) {
    for (int64_t m : {1, 2, 5}) {
      if (fits({Unit::kYear, n * m})) return {Unit::kYear, n * m};
    }
  }
}

// Division truncates toward zero, so a negative quotient is already rounded up: 7 and 2 give 4, -7
// and 2 give -3. Times before 1970 rely on this; b must be positive.
int64_t ceilDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return q * b < a ? q + 1 : q;
}

}  // namespace

TimeAxis timeAxis(int64_t begin, int64_t end, int max_ticks) {
  // With a limit of 1 no positive span would fit any step, and chooseStep would have nothing to
  // return.
  max_ticks = std::max(max_ticks, 2);
  Step step = chooseStep(end - begin, max_ticks);
  TimeAxis axis;
  axis.step = step.name();
  auto add = [&](int64_t t, std::string label) {
    axis.ticks.push_back({t, std::move(label), ""});
  };
  int64_t first_day = ceilDiv(begin, core::kSecondsPerDay);
  int64_t last_day = core::dayOf(end);
  char text[32];
  switch (step.unit) {
    case Unit::kSecond: {
      bool with_seconds = step.count < 60;
      // The first tick is the first multiple of the step at or after begin: 11:38:20 with a step
      // of 900 s starts at 11:45.
      for (int64_t t = ceilDiv(begin, step.count) * step.count; t <= end;
           t += step.count) {
        add(t, core::clockText(core::secondOfDay(t), with_seconds));
        int64_t day = core::dayOf(t);
        // The new tick is already in the list, so its predecessor sits at size - 2.
        if (axis.ticks.size() == 1 ||
            core::dayOf(axis.ticks[axis.ticks.size() - 2].seconds) != day) {
          axis.ticks.back().date = core::isoDate(day);
        }
      }
      break;
    }
    case Unit::kDay:
      // Days of the month 1, 1 + n, ...; the last of a month only when
      // it is not too close to the next month's first.
      for (int64_t day = first_day; day <= last_day; ++day) {
        core::CivilDate d = core::civilFromDays(day);
        // With a step of 2, the 31st is dropped (31 > 31 - 1) because the 1st follows a day later,
        // while the 29th stays in a month of 30 days.
        if ((d.day - 1) % step.count == 0 &&
            d.day <= core::daysInMonth(d.year, d.month) - step.count / 2) {
          add(day * core::kSecondsPerDay, core::isoDate(day));
        }
      }
      break;
    case Unit::kMonth:
    case Unit::kYear: {
      core::CivilDate d = core::civilFromDays(core::dayOf(begin));
      // The walk goes from one first of the month to the next. It may start before begin, hence
      // the test against begin below.
      d.day = 1;
      int64_t months = step.unit == Unit::kMonth ? step.count : 12;
      for (;;) {
        int64_t t = core::daysFromCivil(d) * core::kSecondsPerDay;
        if (t > end) break;
        // A step of 3 months gives January, April, July and October; a step of 5 years gives 1990,
        // 1995, wherever begin lies.
        bool on_step = step.unit == Unit::kMonth
                           ? (d.month - 1) % months == 0
                           : d.month == 1 && d.year % step.count == 0;
        if (t >= begin && on_step) {
          if (step.unit == Unit::kMonth) {
            std::snprintf(text, sizeof text, "%04lld-%02d",
                          static_cast<long long>(d.year), d.month);
          } else {
            std::snprintf(text, sizeof text, "%04lld",
                          static_cast<long long>(d.year));
          }
          add(t, text);
        }
        if (d.month == 12) {
          d.month = 1;
          ++d.year;
        } else {
          ++d.month;
        }
      }
      break;
    }
  }
  return axis;
}

}  // namespace plot
