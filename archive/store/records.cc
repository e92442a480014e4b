/*
 * Packs archive records into bytes and reads TLM records back. tlmRecordBytes() picks the plain
 * form when plainPairs() yields the given values, and tlmValuesOf() reruns plainPairs() on that
 * form, so changing it would alter what stored records mean. identityOf() has to follow the same
 * two layouts to find the content.
 */
#include "archive/store/records.h"

#include <algorithm>
#include <numeric>

namespace archive {

std::string_view identityOf(Kind kind, std::string_view bytes) {
  switch (kind) {
    case Kind::kTlm: {
      if (bytes.empty()) return bytes;
      if (bytes[0] == kTlmPlain) return bytes.substr(1);
      if (bytes.size() < 2) return std::string_view();
      // Leaves out the mask and values, so a frame matches its plain form too; substr stops at the
      // end if the length runs past it.
      return bytes.substr(2, static_cast<uint8_t>(bytes[1]));
    }
    case Kind::kStatus:
      return bytes;
    case Kind::kWod:
      return std::string_view();
  }
  return bytes;
}

void RecordSet::add(int32_t time, uint32_t list, std::string_view bytes) {
  // Offsets rather than views, since growing bytes_ can move it.
  refs_.push_back(Ref{time, list, static_cast<uint32_t>(bytes_.size()),
                      static_cast<uint32_t>(bytes.size())});
  bytes_.append(bytes);
}

void RecordSet::sortByKey() {
  std::stable_sort(refs_.begin(), refs_.end(), [](const Ref& a, const Ref& b) {
    return a.time != b.time ? a.time < b.time : a.list < b.list;
  });
}

void appendRecord(std::string* data, const Record& record) {
  char head[8];
  std::memcpy(head, &record.time, 4);
  head[4] = static_cast<char>(record.list & 0xFF);
  // List and length get two bytes each, so both must stay below 65536 to be read back.
  head[5] = static_cast<char>(record.list >> 8 & 0xFF);
  head[6] = static_cast<char>(record.bytes.size() & 0xFF);
  head[7] = static_cast<char>(record.bytes.size() >> 8 & 0xFF);
  data->append(head, 8);
  data->append(record.bytes);
}

namespace {

// The pairs of a TLM content read plainly, channel byte then value byte
// after the time field: what the reader makes of nearly every frame.
void plainPairs(std::string_view content, TlmValues* values) {
  values->carried.fill(false);
  values->raw.fill(0);
  // Starts after the 4-byte time field; an odd last byte is ignored, and a channel given twice
  // keeps its later value.
  for (size_t i = 4; i + 1 < content.size(); i += 2) {
    const auto channel = static_cast<uint8_t>(content[i]);
    if (channel < kTlmChannelCount) {
      values->raw[channel] = static_cast<uint8_t>(content[i + 1]);
      values->carried[channel] = true;
    }
  }
}

}  // namespace

std::string tlmRecordBytes(std::string_view content,
                           const std::array<uint64_t, 2>& carried,
                           const uint8_t* raw_values) {
  TlmValues read;
  for (int c = 0; c < kTlmChannelCount; ++c) {
    read.carried[c] = (carried[c >> 6] >> (c & 63) & 1) != 0;
    // Zeroed when not carried, as plainPairs() leaves it, so that a leftover value can't force the
    // longer form.
    read.raw[c] = read.carried[c] ? raw_values[c] : 0;
  }
  TlmValues plain;
  plainPairs(content, &plain);
  std::string bytes;
  if (plain.carried == read.carried && plain.raw == read.raw) {
    bytes.reserve(1 + content.size());
    bytes.push_back(kTlmPlain);
    bytes.append(content);
    return bytes;
  }
  bytes.reserve(2 + content.size() + kTlmMaskBytes + kTlmChannelCount);
  bytes.push_back(kTlmDecoded);
  // One byte of length: content in this form can be at most 255 bytes.
  bytes.push_back(static_cast<char>(content.size()));
  bytes.append(content);
  uint8_t mask[kTlmMaskBytes] = {};
  for (int c = 0; c < kTlmChannelCount; ++c) {
    if (read.carried[c]) mask[c >> 3] |= 1 << (c & 7);
  }
  bytes.append(reinterpret_cast<const char*>(mask), kTlmMaskBytes);
  for (int c = 0; c < kTlmChannelCount; ++c) {
    if (read.carried[c]) bytes.push_back(static_cast<char>(read.raw[c]));
  }
  return bytes;
}

void tlmValuesOf(std::string_view bytes, TlmValues* values) {
  if (!bytes.empty() && bytes[0] == kTlmPlain) {
    plainPairs(bytes.substr(1), values);
    return;
  }
  values->carried.fill(false);
  values->raw.fill(0);
  if (bytes.size() < 2) return;
  // For 10 content bytes the mask is at 12 and the values start at 21.
  const size_t at = 2 + static_cast<uint8_t>(bytes[1]);
  if (bytes.size() < at + kTlmMaskBytes) return;
  const auto* mask = reinterpret_cast<const uint8_t*>(bytes.data() + at);
  size_t value = at + kTlmMaskBytes;
  for (int c = 0; c < kTlmChannelCount; ++c) {
    // Values are packed without gaps, so only a carried channel advances; one whose value is cut
    // off counts as not carried.
    if ((mask[c >> 3] >> (c & 7) & 1) != 0 && value < bytes.size()) {
      values->carried[c] = true;
      values->raw[c] = static_cast<uint8_t>(bytes[value++]);
    }
  }
}

}  // namespace archive
