// The shared UTC time axis: ticks at round seconds, minutes, hours, days,
// months or years, whichever keeps their count within a limit.
#ifndef PLOT_TIME_AXIS_H_
#define PLOT_TIME_AXIS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace plot {

struct TimeTick {
  int64_t seconds = 0;  // since 1970-01-01 00:00:00 UTC
  std::string label;    // "11:40", "11:40:30", "1992-04-19", "1992-04", "1992"
  // The date beneath a time label: at the first tick and at the first tick
  // of each further day; otherwise empty.
  std::string date;
};

struct TimeAxis {
  std::vector<TimeTick> ticks;
  std::string step;  // "30 s", "15 min", "6 h", "2 d", "3 mo", "1 y"
};

// Ticks within [begin, end] (begin < end), at most `max_ticks` of them.
TimeAxis timeAxis(int64_t begin, int64_t end, int max_ticks);

}  // namespace plot

#endif  // PLOT_TIME_AXIS_H_
