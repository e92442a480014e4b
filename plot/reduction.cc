/*
 * Folds rows, one call at a time, into a fixed grid with a cell for each pair of column and
 * channel. add() picks the column by time, merges the values and compares the time with the row
 * before, so the order of the calls decides first, last and the line breaks. The queries then read
 * that grid alone.
 */
#include "plot/reduction.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace plot {

ColumnReduction::ColumnReduction(int columns, std::vector<size_t> channels,
                                 int64_t begin, int64_t end,
                                 int64_t break_after)
    : columns_(columns),
      channels_(std::move(channels)),
      begin_(begin),
      span_(std::max<int64_t>(end - begin, 1)),
      break_after_(break_after),
      cells_(static_cast<size_t>(columns) * channels_.size()),
      flags_(static_cast<size_t>(columns), 0) {}

int ColumnReduction::columnOf(int64_t seconds) const {
  if (seconds <= begin_) return 0;
  // Fractions of a column in 128-bit arithmetic: spans of centuries in
  // seconds times thousands of columns.
  __int128 offset = static_cast<__int128>(seconds - begin_) * columns_;
  // With 800 columns over 0 to 100 seconds, second 50 gives column 400; second 100 gives 800,
  // which the next line pulls back to 799.
  int64_t column = static_cast<int64_t>(offset / span_);
  return static_cast<int>(std::min<int64_t>(column, columns_ - 1));
}

void ColumnReduction::add(int64_t seconds, const double* row_values) {
  int column = columnOf(seconds);
  bool broken = rows_ == 0 || seconds < last_seconds_ ||
                seconds - last_seconds_ > break_after_;
  // A break inside one column sets no flag, as no line between columns is involved. The first row
  // always sets it, since last_column_ starts at -1.
  if (broken && column != last_column_) flags_[column] |= kStartsLine;
  Cell* cell = &cells_[static_cast<size_t>(column) * channels_.size()];
  const bool fresh = !(flags_[column] & kHasData);
  for (size_t k = 0; k < channels_.size(); ++k, ++cell) {
    double v = row_values[channels_[k]];
    if (fresh || std::isnan(cell->first)) {
      // An empty cell keeps the column's cell empty until a value comes.
      *cell = {v, v, v, v};
    } else if (std::isnan(v)) {
      continue;
    } else {
      cell->last = v;
      cell->low = std::min(cell->low, v);
      cell->high = std::max(cell->high, v);
    }
  }
  flags_[column] |= kHasData;
  last_seconds_ = seconds;
  last_column_ = column;
  ++rows_;
}

bool ColumnReduction::anyValue(size_t channel) const {
  for (int c = 0; c < columns_; ++c) {
    if (hasValue(c, channel)) return true;
  }
  return false;
}

double ColumnReduction::extreme(size_t channel, bool highest) const {
  double v = 0;
  bool any = false;
  for (int c = 0; c < columns_; ++c) {
    if (!hasData(c)) continue;
    const Cell& here = cell(c, channel);
    if (!hasValue(c, channel)) continue;
    double candidate = highest ? here.high : here.low;
    // The first value is taken whatever it is; otherwise the starting 0 would win as the lowest of
    // 3 and 5.
    if (!any || (highest ? candidate > v : candidate < v)) v = candidate;
    any = true;
  }
  return v;
}

}  // namespace plot
