// Reduces the rows of a table to the pixel columns of a picture: each
// column keeps the first, last, lowest and highest value of every channel
// among its rows, so no peak or dip is lost and the memory does not depend
// on the number of rows.
#ifndef PLOT_REDUCTION_H_
#define PLOT_REDUCTION_H_

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace plot {

class ColumnReduction {
 public:
  struct Cell {
    double first, last, low, high;
  };
  static constexpr int64_t kNoBreaks = std::numeric_limits<int64_t>::max();

  // `columns` columns over the times [begin, end] (begin < end); each row
  // gives the values channels[0], channels[1], ... of its value array. A
  // step of more than `break_after` seconds from one row to the next, or
  // back in time, breaks the line between their columns.
  ColumnReduction(int columns, std::vector<size_t> channels, int64_t begin,
                  int64_t end, int64_t break_after);

  // A NaN value is an empty cell: no value for that channel in that row.
  void add(int64_t seconds, const double* row_values);

  int columns() const { return columns_; }
  size_t channels() const { return channels_.size(); }
  int64_t rows() const { return rows_; }
  // The column of a time; times outside [begin, end] go to the edge.
  int columnOf(int64_t seconds) const;
  bool hasData(int column) const { return flags_[column] & kHasData; }
  // The line does not join this column to the column with data before it.
  bool startsLine(int column) const { return flags_[column] & kStartsLine; }
  // Valid where hasData(column); `channel` counts the channels given.
  const Cell& cell(int column, size_t channel) const {
    return cells_[static_cast<size_t>(column) * channels_.size() + channel];
  }
  // A row of the column has a value for the channel (not an empty cell).
  bool hasValue(int column, size_t channel) const {
    return hasData(column) && !std::isnan(cell(column, channel).first);
  }
  // Over all rows with a value; 0 when none has one.
  bool anyValue(size_t channel) const;
  double low(size_t channel) const { return extreme(channel, false); }
  double high(size_t channel) const { return extreme(channel, true); }

 private:
  double extreme(size_t channel, bool highest) const;
  static constexpr uint8_t kHasData = 1;
  static constexpr uint8_t kStartsLine = 2;
  int columns_;
  std::vector<size_t> channels_;
  int64_t begin_, span_, break_after_;
  std::vector<Cell> cells_;
  std::vector<uint8_t> flags_;
  int64_t rows_ = 0;
  int64_t last_seconds_ = 0;
  int last_column_ = -1;
};

}  // namespace plot

#endif  // PLOT_REDUCTION_H_
