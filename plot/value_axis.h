// The y axis of a panel: a little room above and below the data and round
// tick values (1, 2 or 5 times a power of ten).
#ifndef PLOT_VALUE_AXIS_H_
#define PLOT_VALUE_AXIS_H_

#include <string>
#include <vector>

namespace plot {

struct ValueAxis {
  double low = 0;  // the values at the bottom and top of the panel
  double high = 1;
  std::vector<double> ticks;  // ascending, within [low, high]
  int decimals = 0;           // that the tick labels need
};

// An axis for data from `min` to `max` (equal for a constant channel) with
// at most `max_ticks` ticks (at least 2).
ValueAxis valueAxis(double min, double max, int max_ticks);

// Fixed-point text with `decimals` decimals; never "-0".
std::string formatValue(double value, int decimals);

}  // namespace plot

#endif  // PLOT_VALUE_AXIS_H_
