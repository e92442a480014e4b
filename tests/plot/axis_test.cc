/*
 * Checks where the plot's time axis and value axis put their ticks, against tables of exact
 * labels. Each row goes through plot::timeAxis or plot::valueAxis, and the labels of the returned
 * ticks are gathered in order, so a missing, extra or misplaced tick fails the comparison.
 * Separate checks hold every tick within the axis's bounds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/calendar/calendar.h"
#include "plot/time_axis.h"
#include "plot/value_axis.h"

namespace {

// The time of day is added to the day's seconds without a range check; left out, it means
// midnight.
int64_t at(int year, int month, int day, int h = 0, int m = 0, int s = 0) {
  return core::daysFromCivil({year, month, day}) * core::kSecondsPerDay +
         h * 3600 + m * 60 + s;
}

// Both ends belong to the span: "a year" expects a tick at its begin, 1992-01, and at its end,
// 1993-01.
struct SpanCase {
  const char* name;
  int64_t begin, end;
  int max_ticks;
  std::string step;
  std::vector<std::string> labels;
  // "label=date" for each tick that shows a date under its label.
  std::vector<std::string> dates;
};

// A finer step would overrun max_ticks: from 19:10 to 07:00, ticks each hour would number 12
// against a limit of 10, while 2 h gives six.
TEST(TimeAxis, TicksFitTheSpan) {
  const SpanCase cases[] = {
      {"seconds",
       at(1992, 4, 19, 12, 0, 1),
       at(1992, 4, 19, 12, 0, 42),
       10,
       "5 s",
       {"12:00:05", "12:00:10", "12:00:15", "12:00:20", "12:00:25", "12:00:30",
        "12:00:35", "12:00:40"},
       {"12:00:05=1992-04-19"}},
      {"minutes",
       at(1992, 4, 19, 11, 40),
       at(1992, 4, 19, 12, 19),
       10,
       "5 min",
       {"11:40", "11:45", "11:50", "11:55", "12:00", "12:05", "12:10", "12:15"},
       {"11:40=1992-04-19"}},
      {"hours over midnight",
       at(1992, 4, 19, 19, 10),
       at(1992, 4, 20, 7, 0),
       10,
       "2 h",
       {"20:00", "22:00", "00:00", "02:00", "04:00", "06:00"},
       {"20:00=1992-04-19", "00:00=1992-04-20"}},
      {"days",
       at(1992, 4, 19, 6),
       at(1992, 5, 2),
       10,
       "2 d",
       {"1992-04-21", "1992-04-23", "1992-04-25", "1992-04-27", "1992-04-29",
        "1992-05-01"},
       {}},
      {"a year",
       at(1992, 1, 1),
       at(1993, 1, 1),
       10,
       "2 mo",
       {"1992-01", "1992-03", "1992-05", "1992-07", "1992-09", "1992-11",
        "1993-01"},
       {}},
      {"decades",
       at(1970, 1, 1),
       at(2038, 1, 19),
       8,
       "10 y",
       {"1970", "1980", "1990", "2000", "2010", "2020", "2030"},
       {}},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.name);
    plot::TimeAxis axis = plot::timeAxis(c.begin, c.end, c.max_ticks);
    EXPECT_EQ(axis.step, c.step);
    std::vector<std::string> labels, dates;
    // One below the begin, so that a first tick exactly on it still passes the strict order check.
    int64_t before = c.begin - 1;
    for (const plot::TimeTick& tick : axis.ticks) {
      labels.push_back(tick.label);
      // Pairing date and label shows which tick carries the date: the first one, and 00:00 after
      // midnight.
      if (!tick.date.empty()) dates.push_back(tick.label + "=" + tick.date);
      EXPECT_GE(tick.seconds, c.begin);
      EXPECT_LE(tick.seconds, c.end);
      EXPECT_GT(tick.seconds, before);
      before = tick.seconds;
    }
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(dates, c.dates);
    EXPECT_LE(axis.ticks.size(), static_cast<size_t>(c.max_ticks));
  }
}

TEST(ValueAxis, RoundTicksInsideTheRangeAroundTheData) {
  struct Case {
    double min, max;
    int max_ticks;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {4.9715, 5.0325, 4, {"4.98", "5.00", "5.02"}},
      {0.3069, 19.8462, 4, {"0", "10", "20"}},
      {214, 220, 4, {"214", "216", "218", "220"}},
      {-0.0965, 0.0864, 4, {"-0.10", "-0.05", "0.00", "0.05"}},
      // Constant channels get a band around their value.
      {0, 0, 4, {"-1", "0", "1"}},
      {144, 144, 4, {"142", "144", "146"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
    plot::ValueAxis axis = plot::valueAxis(c.min, c.max, c.max_ticks);
    // Strict, so that no data point lies on the edge and a constant channel still gets a range
    // with some height.
    EXPECT_LT(axis.low, c.min);
    EXPECT_GT(axis.high, c.max);
    std::vector<std::string> labels;
    for (double v : axis.ticks) {
      // One count of decimals serves the whole axis, hence "0.00" beside "-0.05".
      labels.push_back(plot::formatValue(v, axis.decimals));
      EXPECT_GE(v, axis.low);
      EXPECT_LE(v, axis.high);
    }
    EXPECT_EQ(labels, c.labels);
  }
}

}  // namespace
