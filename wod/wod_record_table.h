// Every WOD record of a capture, gathered before anything is written so
// that the table can be put in time order. A record is filled in place and
// then committed; one abandoned half-way is overwritten by the next.
#ifndef WOD_WOD_RECORD_TABLE_H_
#define WOD_WOD_RECORD_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace wod {

inline constexpr int kMaxWodChannels = 6;

struct WodRecord {
  int32_t time = 0;
  uint8_t samples[kMaxWodChannels] = {};
};

// Holds as many records as memory allows. Each record is an 8-byte sort key
// (its time above its reading-order index) in one flat array, which the
// sort alone moves, and its samples, one byte per channel of the table's
// width, in a second array that never moves: 12 bytes a record for four
// channels. Both arrays grow by reallocation, which the C library does for
// large blocks by remapping their pages rather than copying them.
class WodRecordTable {
 public:
  // Next free index back to 1 and no failure: the table is empty. Samples
  // past `channels` (at most 6) are not kept. Memory is kept for the same
  // width.
  void reset(int channels = kMaxWodChannels);
  // The record at the next free index, written in place by the reader.
  WodRecord& nextFree() { return next_; }
  // The record at the next free index is complete. False, the record
  // dropped and outOfMemory() set, when the table cannot grow for it.
  bool commit() {
    if (count_ == capacity_ && !grow()) return false;
    ++count_;
    keys_.get()[count_] =
        (uint64_t{static_cast<uint32_t>(next_.time) ^ kSign} << 32) |
        (count_ - 1);
    // All six bytes: the samples array ends in room for them, and a
    // fixed-size copy is two stores where one of `width_` bytes is a call.
    std::memcpy(samples_.get() + (count_ - 1) * width_, next_.samples,
                kMaxWodChannels);
    return true;
  }
  // A commit failed since the last reset: records are missing.
  bool outOfMemory() const { return out_of_memory_; }
  size_t count() const { return count_; }
  // Record r of 1 .. count(); the samples past the width read as 0.
  int32_t time(size_t r) const {
    return static_cast<int32_t>(static_cast<uint32_t>(keys_.get()[r] >> 32) ^
                                kSign);
  }
  const uint8_t* samples(size_t r) const {
    return samples_.get() + (keys_.get()[r] & kIndexMask) * width_;
  }
  WodRecord record(size_t r) const {
    // Six bytes are there to read behind every record (see commit), and
    // fixed-size copies need no call.
    uint64_t bytes = 0;
    std::memcpy(&bytes, samples(r), kMaxWodChannels);
    bytes &= ~(~uint64_t{0} << (8 * width_));
    WodRecord whole;
    whole.time = time(r);
    std::memcpy(whole.samples, &bytes, kMaxWodChannels);
    return whole;
  }

 private:
  friend void sortWodRecords(WodRecordTable& table);
  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  // Signed times as unsigned keys that compare in the same order.
  static constexpr uint32_t kSign = 0x80000000u;
  static constexpr uint64_t kIndexMask = 0xFFFFFFFFu;
  bool grow();

  // keys_[1 .. count_]; keys_[0] is not used, so the heap's 1-based
  // indexes need no adjusting.
  std::unique_ptr<uint64_t[], Free> keys_;
  std::unique_ptr<uint8_t[], Free> samples_;
  size_t capacity_ = 0;  // records both arrays have room for
  size_t count_ = 0;
  size_t width_ = kMaxWodChannels;
  bool out_of_memory_ = false;
  WodRecord next_;
};

// Heap sort of records 1..count into ascending time order. The order of
// equal times is part of the design: three equal times R1 R2 R3 come out
// R3 R1 R2, and the first of each second is the one the table keeps.
void sortWodRecords(WodRecordTable& table);

}  // namespace wod

#endif  // WOD_WOD_RECORD_TABLE_H_
