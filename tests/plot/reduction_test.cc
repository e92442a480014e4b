#include "plot/reduction.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using plot::ColumnReduction;

TEST(ColumnReduction, ASpikeAndADipInAMillionRowsSurvive) {
  constexpr int64_t kRows = 1000000;
  constexpr int kColumns = 1000;
  constexpr int64_t kSpike = 543210, kDip = 12345;
  // Two channels; the reduction draws the second, then the first.
  ColumnReduction reduction(kColumns, {1, 0}, 0, kRows - 1, 3);
  for (int64_t row = 0; row < kRows; ++row) {
    double wave = (row % 7) * 0.1;
    double values[2] = {row == kDip ? -50.0 : wave,
                        row == kSpike ? 99.0 : wave};
    reduction.add(row, values);
  }
  EXPECT_EQ(reduction.rows(), kRows);
  const int spike = reduction.columnOf(kSpike), dip = reduction.columnOf(kDip);
  for (int c = 0; c < kColumns; ++c) {
    ASSERT_TRUE(reduction.hasData(c));
    EXPECT_EQ(reduction.startsLine(c), c == 0);
    EXPECT_DOUBLE_EQ(reduction.cell(c, 0).high, c == spike ? 99.0 : 0.6) << c;
    EXPECT_DOUBLE_EQ(reduction.cell(c, 1).low, c == dip ? -50.0 : 0.0) << c;
  }
  EXPECT_EQ(reduction.high(0), 99.0);
  EXPECT_EQ(reduction.low(1), -50.0);
  EXPECT_EQ(reduction.low(0), 0.0);
  // The first and last rows of a column are kept as they came.
  const ColumnReduction::Cell& first = reduction.cell(0, 0);
  EXPECT_DOUBLE_EQ(first.first, 0.0);
  EXPECT_DOUBLE_EQ(first.last, (999 % 7) * 0.1);
}

TEST(ColumnReduction, GapsAndStepsBackBreakTheLine) {
  // 100 columns over 0..1000 s, 10 s a column; breaks after steps over 30 s.
  ColumnReduction reduction(100, {0}, 0, 1000, 30);
  struct Step {
    int64_t seconds;
    int column;
    bool starts_line;
  };
  const Step steps[] = {
      {0, 0, true},    {30, 3, false},   // a step of 30 s joins
      {100, 10, true},                   // 70 s: a gap
      {105, 10, true}, {104, 10, true},  // back in time inside a column
      {90, 9, true},                     // back into a column of its own
      {200, 20, true}, {1000, 99, true},
  };
  double value = 1;
  for (const Step& s : steps) reduction.add(s.seconds, &value);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.seconds);
    EXPECT_EQ(reduction.columnOf(s.seconds), s.column);
    EXPECT_TRUE(reduction.hasData(s.column));
    EXPECT_EQ(reduction.startsLine(s.column), s.starts_line);
  }
  EXPECT_FALSE(reduction.hasData(50));
}

}  // namespace
