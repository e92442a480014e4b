// Every WOD record of a capture, gathered before anything is written so
// that the table can be put in time order. Records are filled in place at
// the next free index; one abandoned half-way is overwritten by the next.
#ifndef WOD_WOD_RECORD_TABLE_H_
#define WOD_WOD_RECORD_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace wod {

inline constexpr int kMaxWodChannels = 6;

struct WodRecord {
  int32_t time = 0;
  uint8_t samples[kMaxWodChannels] = {};
};

// Holds any number of records (no record is lost for want of room). They
// live in blocks of 65,536 that are added as the records come and never
// move, so memory grows with the records alone and no block is copied.
class WodRecordTable {
 public:
  // Next free index back to 1: the table is empty (its blocks are kept).
  void reset() { count_ = 0; }
  // The record at the next free index, written in place by the reader.
  WodRecord& nextFree() {
    if ((count_ >> kBlockBits) == blocks_.size()) {
      blocks_.push_back(std::make_unique<WodRecord[]>(kBlockRecords));
    }
    return at(count_);
  }
  // The record at the next free index is complete.
  void commit() { ++count_; }
  size_t count() const { return count_; }
  // Records 1 .. count().
  const WodRecord& record(size_t r) const { return at(r - 1); }
  WodRecord& record(size_t r) { return at(r - 1); }

 private:
  static constexpr size_t kBlockBits = 16;
  static constexpr size_t kBlockRecords = size_t{1} << kBlockBits;
  static constexpr size_t kBlockMask = kBlockRecords - 1;
  WodRecord& at(size_t index) const {
    return blocks_[index >> kBlockBits][index & kBlockMask];
  }

  std::vector<std::unique_ptr<WodRecord[]>> blocks_;
  size_t count_ = 0;
};

// Heap sort of records 1..count into ascending time order. The order of
// equal times is part of the design: three equal times R1 R2 R3 come out
// R3 R1 R2, and the first of each second is the one the table keeps.
void sortWodRecords(WodRecordTable& table);

}  // namespace wod

#endif  // WOD_WOD_RECORD_TABLE_H_
