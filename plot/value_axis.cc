/*
 * Widens a data range by a margin, picks the finest round step that keeps to the tick limit, and
 * formats values.
 */
#include "plot/value_axis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace plot {

ValueAxis valueAxis(double min, double max, int max_ticks) {
  max_ticks = std::max(max_ticks, 2);
  ValueAxis axis;
  double span = max - min;
  // A constant channel gets a band around its value.
  double pad = span > 0 ? span * 0.05 : (min != 0 ? std::fabs(min) * 0.02 : 1);
  // Data from 0 to 100 gives -5 to 105; a constant 50 gives 49 to 51, a constant 0 gives -1 to 1.
  axis.low = min - pad;
  axis.high = max + pad;
  double raw = (axis.high - axis.low) / max_ticks;
  double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double step = magnitude;
  // For -5 to 105 and 5 ticks, 10 gives 11 ticks and 20 gives 6, so 50 is taken with 3. Factor 10
  // exceeds raw, so it fits when the others do not.
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * magnitude;
    double count =
        std::floor(axis.high / step) - std::ceil(axis.low / step) + 1;
    if (count <= max_ticks) break;
  }
  double first = std::ceil(axis.low / step);
  // Multiplying k, not adding up steps, keeps rounding errors from accumulating.
  for (double k = first; k * step <= axis.high; ++k) {
    axis.ticks.push_back(k * step);
  }
  // A step of 0.05 needs 2 decimals. The 1e-9 absorbs a logarithm that lands just under a whole
  // number.
  axis.decimals =
      std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 12);
  return axis;
}

std::string formatValue(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  // -0.04 at one decimal prints as "-0.0", which becomes "0.0".
  if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) {
    out.erase(0, 1);
  }
  return out;
}

}  // namespace plot
