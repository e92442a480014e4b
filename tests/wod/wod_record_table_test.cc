#include "wod/wod_record_table.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <vector>

namespace {

// The sanitizers' allocator ends the process when memory runs out, rather
// than failing the allocation.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAllocationFailureEndsProcess = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAllocationFailureEndsProcess = true;
#else
constexpr bool kAllocationFailureEndsProcess = false;
#endif
#else
constexpr bool kAllocationFailureEndsProcess = false;
#endif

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

// The sort as it was on whole records moved one by one, kept to prove that
// the packed keys give the same order of equal times.
struct Whole {
  int32_t time;
  uint32_t id;
};
void referenceSort(std::vector<Whole>& record) {  // records 1 .. size - 1
  const size_t n = record.size() - 1;
  if (n < 2) return;
  size_t l = n / 2 + 1;
  size_t ir = n;
  for (;;) {
    Whole held;
    if (l > 1) {
      --l;
      held = record[l];
    } else {
      held = record[ir];
      record[ir] = record[1];
      --ir;
      if (ir == 1) {
        record[1] = held;
        return;
      }
    }
    size_t i = l;
    for (;;) {
      size_t j = 2 * i;
      if (j > ir) break;
      if (j < ir && record[j].time < record[j + 1].time) ++j;
      record[i] = record[j];
      i = j;
    }
    size_t h = i;
    while (h != l && record[h / 2].time < held.time) {
      record[h] = record[h / 2];
      h /= 2;
    }
    record[h] = held;
  }
}

TEST(WodRecordTableTest, SortMatchesTheReferenceOnTablesRichInTies) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  struct Case {
    int size;
    int32_t low, high;  // times drawn from low .. high
  };
  // 70,000 records outgrow the table's first allocation.
  const Case cases[] = {
      {2, 0, 1},
      {3, 5, 5},
      {4, 0, 1},
      {5, -1, 1},
      {17, 0, 2},
      {250, -5, 40},
      {1000, 0, 3},
      {1000, kMin, kMin + 2},
      {1000, kMax - 2, kMax},
      {4097, kMin, kMax},
      {70000, -20, 20},
      {70000, 0, 7},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    std::uniform_int_distribution<int32_t> time(c.low, c.high);
    std::vector<Whole> reference(c.size + 1);
    wod::WodRecordTable table;
    for (int r = 1; r <= c.size; ++r) {
      reference[r] = {time(random), static_cast<uint32_t>(r)};
      wod::WodRecord& record = table.nextFree();
      record.time = reference[r].time;
      // The record's number in three samples, and a check of them in the
      // other three: every sample must travel with its time.
      for (int k = 0; k < 3; ++k) {
        record.samples[k] = static_cast<uint8_t>(r >> (8 * k));
        record.samples[k + 3] = static_cast<uint8_t>(~record.samples[k]);
      }
      ASSERT_TRUE(table.commit());
    }
    referenceSort(reference);
    wod::sortWodRecords(table);
    ASSERT_EQ(table.count(), static_cast<size_t>(c.size));
    int wrong = 0;
    for (int r = 1; r <= c.size; ++r) {
      const wod::WodRecord record = table.record(r);
      uint32_t id = 0;
      bool whole = true;
      for (int k = 0; k < 3; ++k) {
        id |= uint32_t{record.samples[k]} << (8 * k);
        whole = whole && record.samples[k + 3] == uint8_t(~record.samples[k]);
      }
      if (!whole || id != reference[r].id || record.time != reference[r].time)
        ++wrong;
    }
    EXPECT_EQ(wrong, 0) << c.size << " records, times " << c.low << " .. "
                        << c.high;
  }
}

TEST(WodRecordTableTest, KeepsTheSamplesOfItsWidth) {
  wod::WodRecordTable table;
  const int32_t n = 70000;  // past the first allocation, at both widths
  for (int width : {1, 6, 4}) {
    table.reset(width);
    for (int32_t r = 0; r < n; ++r) {
      wod::WodRecord& record = table.nextFree();
      record.time = r;
      for (int k = 0; k < wod::kMaxWodChannels; ++k)
        record.samples[k] = static_cast<uint8_t>(r + k);
      ASSERT_TRUE(table.commit());
    }
    ASSERT_EQ(table.count(), static_cast<size_t>(n));
    for (int32_t r = 1; r <= n; ++r) {
      const wod::WodRecord record = table.record(r);
      for (int k = 0; k < wod::kMaxWodChannels; ++k) {
        const int expected = k < width ? static_cast<uint8_t>(r - 1 + k) : 0;
        ASSERT_EQ(record.samples[k], expected) << width << " " << r << " " << k;
      }
    }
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

// Fills a table under an address-space limit 64 MB above what the process
// uses; exits 0 when the table refuses a record and stays sound.
[[noreturn]] void fillUntilRefused(long pages_in_use) {
  rlimit limit;
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = pages_in_use * sysconf(_SC_PAGESIZE) + (rlim_t{64} << 20);
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
  wod::WodRecordTable table;
  int32_t committed = 0;
  for (;;) {
    table.nextFree().time = committed;
    if (!table.commit()) break;
    if (++committed == std::numeric_limits<int32_t>::max()) std::_Exit(3);
  }
  bool sound = committed > 0 && table.outOfMemory() &&
               table.count() == static_cast<size_t>(committed) &&
               table.record(committed).time == committed - 1 && !table.commit();
  table.reset();
  sound = sound && !table.outOfMemory() && table.commit() && table.count() == 1;
  std::_Exit(sound ? 0 : 1);
}

TEST(WodRecordTableTest, RefusesARecordWhenMemoryRunsOut) {
  if (kAllocationFailureEndsProcess) GTEST_SKIP() << "sanitizer allocator";
  long pages = 0;
  if (!(std::ifstream("/proc/self/statm") >> pages))
    GTEST_SKIP() << "no /proc/self/statm";
  EXPECT_EXIT(fillUntilRefused(pages), testing::ExitedWithCode(0), "");
}

}  // namespace
