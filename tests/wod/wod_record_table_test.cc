#include "wod/wod_record_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

// Record r (1-based) carries r in its first sample and 100 + r in its
// last, so every move can be followed and samples must travel together.
wod::WodRecordTable tableOf(const std::vector<int32_t>& times) {
  wod::WodRecordTable table;
  table.reset();
  for (size_t r = 1; r <= times.size(); ++r) {
    wod::WodRecord& record = table.nextFree();
    record.time = times[r - 1];
    record.samples[0] = static_cast<uint8_t>(r);
    record.samples[wod::kMaxWodChannels - 1] = static_cast<uint8_t>(100 + r);
    table.commit();
  }
  return table;
}

std::vector<int> orderOf(const wod::WodRecordTable& table) {
  std::vector<int> order;
  for (size_t r = 1; r <= table.count(); ++r) {
    const wod::WodRecord& record = table.record(r);
    EXPECT_EQ(record.samples[wod::kMaxWodChannels - 1],
              100 + record.samples[0]);
    order.push_back(record.samples[0]);
  }
  return order;
}

TEST(WodRecordTableTest, SortOrderIncludingTies) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Case {
    std::vector<int32_t> times;  // of R1, R2, ... in reading order
    std::vector<int> order;      // record numbers after the sort
  };
  const Case cases[] = {
      {{}, {}},
      {{7}, {1}},
      {{3, 1, 2}, {2, 3, 1}},
      {{5, 5}, {1, 2}},
      {{5, 5, 5}, {3, 1, 2}},
      {{5, 5, 5, 3}, {4, 3, 1, 2}},
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
      {{5, 4, 3, 2, 1}, {5, 4, 3, 2, 1}},
      // The most negative time (bytes 00 00 00 80) and other negative ones
      // come before every positive time.
      {{10, kMin, -1, 0, 0x7FFFFFFF}, {2, 3, 4, 1, 5}},
  };
  for (const Case& c : cases) {
    wod::WodRecordTable table = tableOf(c.times);
    wod::sortWodRecords(table);
    EXPECT_EQ(orderOf(table), c.order) << "case of " << c.times.size();
  }
}

TEST(WodRecordTableTest, SortIsAPermutationInTimeOrder) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> time(-5, 40);  // many ties
  for (int size : {2, 3, 17, 250, 1000}) {
    std::vector<int32_t> times(size);
    for (int32_t& t : times) t = time(random);
    wod::WodRecordTable table;
    for (int r = 1; r <= size; ++r) {
      wod::WodRecord& record = table.nextFree();
      record.time = times[r - 1];
      record.samples[1] = static_cast<uint8_t>(r % 256);
      record.samples[2] = static_cast<uint8_t>(r / 256);
      table.commit();
    }
    wod::sortWodRecords(table);
    std::vector<std::pair<int32_t, int>> before, after;
    for (int r = 1; r <= size; ++r) before.push_back({times[r - 1], r});
    for (int r = 1; r <= size; ++r) {
      const wod::WodRecord& record = table.record(r);
      after.push_back(
          {record.time, record.samples[1] + 256 * record.samples[2]});
      if (r > 1) EXPECT_LE(table.record(r - 1).time, record.time) << size;
    }
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after) << size;
  }
}

TEST(WodRecordTableTest, AbandonedRecordIsOverwrittenAndResetEmpties) {
  wod::WodRecordTable table;
  table.nextFree().time = 1;
  table.commit();
  table.nextFree().time = 99;  // abandoned: never committed
  table.nextFree().time = 2;
  table.commit();
  ASSERT_EQ(table.count(), 2u);
  EXPECT_EQ(table.record(2).time, 2);
  table.reset();
  EXPECT_EQ(table.count(), 0u);
}

TEST(WodRecordTableTest, HoldsMoreRecordsThanTheOldFixedTable) {
  wod::WodRecordTable table;
  const int32_t n = 140000;  // three blocks of the table
  for (int32_t r = 0; r < n; ++r) {
    table.nextFree().time = n - r;
    table.commit();
  }
  ASSERT_EQ(table.count(), static_cast<size_t>(n));
  wod::sortWodRecords(table);
  for (int32_t r = 1; r <= n; ++r) ASSERT_EQ(table.record(r).time, r);
}

}  // namespace
