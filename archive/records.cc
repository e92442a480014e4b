/*
 * Packs records into bytes and reads them back. RecordSet gathers records in one buffer and sorts
 * small references to them, while the tlm functions write and read the same layout: length byte,
 * content, channel mask, carried values.
 */
#include "archive/records.h"

#include <algorithm>
#include <numeric>

namespace archive {

std::string_view identityOf(Kind kind, std::string_view bytes) {
  switch (kind) {
    case Kind::kTlm: {
      if (bytes.empty()) return bytes;
      // The first byte is the content length, so mask and values stay out of the identity.
      // substr() clips a length that runs past the end.
      const size_t length = static_cast<uint8_t>(bytes[0]);
      return bytes.substr(1, length);
    }
    case Kind::kStatus:
      return bytes;
    case Kind::kWod:
      return std::string_view();
  }
  return bytes;
}

void RecordSet::add(int32_t time, uint32_t list, std::string_view bytes) {
  // The offset is taken before the append and stays good when bytes_ reallocates.
  refs_.push_back(Ref{time, list, static_cast<uint32_t>(bytes_.size()),
                      static_cast<uint32_t>(bytes.size())});
  bytes_.append(bytes);
}

void RecordSet::sortByKey() {
  // Stable, so records with equal time and list keep the order they were added in.
  std::stable_sort(refs_.begin(), refs_.end(), [](const Ref& a, const Ref& b) {
    return a.time != b.time ? a.time < b.time : a.list < b.list;
  });
}

void appendRecord(std::string* data, const Record& record) {
  char head[8];
  std::memcpy(head, &record.time, 4);
  // List and size go low byte first in 16 bits each: a size of 300 is stored as 0x2C, 0x01.
  head[4] = static_cast<char>(record.list & 0xFF);
  head[5] = static_cast<char>(record.list >> 8 & 0xFF);
  head[6] = static_cast<char>(record.bytes.size() & 0xFF);
  head[7] = static_cast<char>(record.bytes.size() >> 8 & 0xFF);
  data->append(head, 8);
  data->append(record.bytes);
}

std::string tlmRecordBytes(std::string_view content,
                           const std::array<uint64_t, 2>& carried,
                           const uint8_t* raw_values) {
  std::string bytes;
  bytes.reserve(1 + content.size() + kTlmMaskBytes + kTlmChannelCount);
  bytes.push_back(static_cast<char>(content.size()));
  bytes.append(content);
  uint8_t mask[kTlmMaskBytes] = {};
  for (int c = 0; c < kTlmChannelCount; ++c) {
    // Channel 10 is bit 10 of carried[0] and becomes bit 2 of mask[1].
    if ((carried[c >> 6] >> (c & 63) & 1) != 0) mask[c >> 3] |= 1 << (c & 7);
  }
  bytes.append(reinterpret_cast<const char*>(mask), kTlmMaskBytes);
  for (int c = 0; c < kTlmChannelCount; ++c) {
    if ((mask[c >> 3] >> (c & 7) & 1) != 0) {
      bytes.push_back(static_cast<char>(raw_values[c]));
    }
  }
  return bytes;
}

void tlmValuesOf(std::string_view bytes, TlmValues* values) {
  values->carried.fill(false);
  values->raw.fill(0);
  if (bytes.empty()) return;
  const size_t at = 1 + static_cast<uint8_t>(bytes[0]);
  if (bytes.size() < at + kTlmMaskBytes) return;
  const auto* mask = reinterpret_cast<const uint8_t*>(bytes.data() + at);
  size_t value = at + kTlmMaskBytes;
  for (int c = 0; c < kTlmChannelCount; ++c) {
    // Values are packed without gaps, so value advances only on carried channels; once the bytes
    // run out, the rest stay uncarried.
    if ((mask[c >> 3] >> (c & 7) & 1) != 0 && value < bytes.size()) {
      values->carried[c] = true;
      values->raw[c] = static_cast<uint8_t>(bytes[value++]);
    }
  }
}

}  // namespace archive
