#include "wod/wod_record_table.h"

namespace wod {

// Heap sort whose sift carries the hole down to a leaf and then lifts the
// held record back up. Which of several equal times comes first follows
// from these exact steps, and the writer keeps the first of each second,
// so they must not be "improved" (no std::sort, no early stop in the sift).
void sortWodRecords(WodRecordTable& table) {
  const size_t n = table.count();
  if (n < 2) return;
  auto t = [&](size_t i) { return table.record(i).time; };
  size_t l = n / 2 + 1;
  size_t ir = n;
  for (;;) {
    WodRecord held;
    if (l > 1) {
      --l;
      held = table.record(l);
    } else {
      held = table.record(ir);
      table.record(ir) = table.record(1);
      --ir;
      if (ir == 1) {
        table.record(1) = held;
        return;
      }
    }
    size_t i = l;
    for (;;) {
      size_t j = 2 * i;
      if (j > ir) break;
      if (j < ir && t(j) < t(j + 1)) ++j;
      table.record(i) = table.record(j);
      i = j;
    }
    size_t h = i;
    while (h != l && t(h / 2) < held.time) {
      table.record(h) = table.record(h / 2);
      h /= 2;
    }
    table.record(h) = held;
  }
}

}  // namespace wod
