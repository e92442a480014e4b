// Records as the archive keeps them, and the chunks that pack them.
//
// A record is a time, a channel list id (WOD records; 0 for the other
// kinds) and bytes:
//   TLM     0, then the content (the information field after KISS
//           unescaping, time field included, up to the closing FEND), when
//           reading its pairs plainly gives what VALTAB's reader took from
//           the frame; else 1, the content's length (1 byte), the content,
//           the channels the reader took as a 71-bit mask (9 bytes) and
//           their raw values in channel order. Nearly every frame is plain,
//           and so costs its content and one byte.
//   STATUS  the content, as for TLM.
//   WOD     the raw samples, one per position of the channel list.
// A chunk's data is its records back to back in key order (time, then
// list), each as time (4 bytes), list (2), length (2), bytes, all little
// endian.
#ifndef ARCHIVE_STORE_RECORDS_H_
#define ARCHIVE_STORE_RECORDS_H_

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "archive/store/store.h"

namespace archive {

struct Record {
  int32_t time = 0;
  uint32_t list = 0;
  std::string_view bytes;
};

inline bool keyBefore(const Record& a, const Record& b) {
  return a.time != b.time ? a.time < b.time : a.list < b.list;
}
inline bool sameKey(const Record& a, const Record& b) {
  return a.time == b.time && a.list == b.list;
}

// What makes two records of one key the same frame: the content for TLM
// and STATUS; WOD records of one key are the same whatever their samples.
std::string_view identityOf(Kind kind, std::string_view bytes);

// Records whose bytes live in one buffer of the set.
class RecordSet {
 public:
  void add(int32_t time, uint32_t list, std::string_view bytes);
  size_t size() const { return refs_.size(); }
  bool empty() const { return refs_.empty(); }
  Record at(size_t i) const {
    const Ref& ref = refs_[i];
    return Record{ref.time, ref.list,
                  std::string_view(bytes_).substr(ref.offset, ref.length)};
  }
  void setList(uint32_t list) {
    for (Ref& ref : refs_) ref.list = list;
  }
  // Into key order; records of one key keep their order of reception.
  void sortByKey();
  void clear() {
    refs_.clear();
    bytes_.clear();
  }

 private:
  struct Ref {
    int32_t time;
    uint32_t list;
    uint32_t offset;
    uint32_t length;
  };
  std::vector<Ref> refs_;
  std::string bytes_;
};

void appendRecord(std::string* data, const Record& record);

// Reads a chunk's records in order; the views are into `data`.
class ChunkReader {
 public:
  explicit ChunkReader(std::string_view data) : data_(data) {}
  bool next(Record* record) {
    if (data_.size() < 8) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(data_.data());
    int32_t time;
    std::memcpy(&time, p, 4);
    const uint32_t list = p[4] | uint32_t{p[5]} << 8;
    const size_t length = p[6] | size_t{p[7]} << 8;
    if (data_.size() < 8 + length) return false;
    record->time = time;
    record->list = list;
    record->bytes = data_.substr(8, length);
    data_.remove_prefix(8 + length);
    return true;
  }

 private:
  std::string_view data_;
};

// The TLM record of a frame.
inline constexpr int kTlmChannelCount = 71;
inline constexpr size_t kTlmMaskBytes = 9;
inline constexpr char kTlmPlain = 0;
inline constexpr char kTlmDecoded = 1;
std::string tlmRecordBytes(std::string_view content,
                           const std::array<uint64_t, 2>& carried,
                           const uint8_t* raw_values);
// The raw values of a TLM record: carried[c] false for a channel the frame
// lacks.
struct TlmValues {
  std::array<uint8_t, kTlmChannelCount> raw{};
  std::array<bool, kTlmChannelCount> carried{};
};
void tlmValuesOf(std::string_view bytes, TlmValues* values);

}  // namespace archive

#endif  // ARCHIVE_STORE_RECORDS_H_
