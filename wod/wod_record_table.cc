#include "wod/wod_record_table.h"

#include <algorithm>
#include <cstdint>

namespace wod {
namespace {

// The key's low half numbers the records, and no size computed below may
// wrap where size_t is narrow.
constexpr size_t kMaxRecords = std::min<uint64_t>(
    uint64_t{1} << 32, SIZE_MAX / (sizeof(uint64_t) + kMaxWodChannels) - 1);
constexpr size_t kFirstCapacity = size_t{1} << 16;

}  // namespace

void WodRecordTable::reset(int channels) {
  const size_t width =
      static_cast<size_t>(std::clamp(channels, 0, kMaxWodChannels));
  // The samples array was sized for the old width: let the next commit
  // size both arrays afresh.
  if (width != width_) capacity_ = 0;
  width_ = width;
  count_ = 0;
  out_of_memory_ = false;
}

bool WodRecordTable::grow() {
  // Once refused, not asked again for every record still to come.
  if (out_of_memory_) return false;
  // The old block stays the table's when a larger one cannot be had.
  auto reallocate = [](auto& block, size_t bytes) {
    void* moved = std::realloc(block.get(), bytes);
    if (moved == nullptr) return false;
    block.release();
    block.reset(static_cast<decltype(block.get())>(moved));
    return true;
  };
  const size_t capacity =
      capacity_ == 0 ? kFirstCapacity : std::min(2 * capacity_, kMaxRecords);
  if (capacity <= count_ ||
      !reallocate(keys_, (capacity + 1) * sizeof(uint64_t)) ||
      !reallocate(samples_, capacity * width_ + kMaxWodChannels)) {
    out_of_memory_ = true;
    return false;
  }
  capacity_ = capacity;
  return true;
}

// Heap sort whose sift carries the hole down to a leaf and then lifts the
// held key back up. Which of several equal times comes first follows from
// these exact steps, and the writer keeps the first of each second, so
// they must not be "improved" (no std::sort, no early stop in the sift).
// Only the keys move; a key compares by its time half alone.
void sortWodRecords(WodRecordTable& table) {
  const size_t n = table.count();
  if (n < 2) return;
  uint64_t* const k = table.keys_.get();
  auto earlier = [](uint64_t a, uint64_t b) { return (a >> 32) < (b >> 32); };
  size_t l = n / 2 + 1;
  size_t ir = n;
  for (;;) {
    uint64_t held;
    if (l > 1) {
      held = k[--l];
    } else {
      held = k[ir];
      k[ir] = k[1];
      if (--ir == 1) {
        k[1] = held;
        return;
      }
    }
    size_t i = l;
    for (size_t j = 2 * i; j < ir; j = 2 * i) {
      j += earlier(k[j], k[j + 1]);
      k[i] = k[j];
      i = j;
    }
    if (2 * i == ir) {  // a last child without a sibling
      k[i] = k[ir];
      i = ir;
    }
    size_t h = i;
    while (h != l && earlier(k[h / 2], held)) {
      k[h] = k[h / 2];
      h /= 2;
    }
    k[h] = held;
  }
}

}  // namespace wod
