#include "wod/wod_frames.h"

#include <cctype>
#include <cstring>

#include "core/capture_stream.h"
#include "core/frame_header.h"
#include "core/spacecraft_clock.h"

namespace wod {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string channelIdText(int16_t id) {
  static const char kDigits[] = "0123456789ABCDEF";
  char digits[4];
  int n = 0;
  for (unsigned value = static_cast<uint16_t>(id); n == 0 || value != 0;
       value >>= 4) {
    digits[n++] = kDigits[value & 0x0F];
  }
  if (n < 2) digits[n++] = '0';
  std::string text;
  while (n > 0) text.push_back(digits[--n]);
  return text;
}

bool parseWodChannelText(std::string_view body_text, WodChannelList* list) {
  if (body_text.size() < 5) return false;
  // The ID text is the body from its 5th byte with one blank put in front,
  // so that every field is 3 wide. It reads soundly only when its fields
  // end exactly on one CR.
  std::string_view ids = body_text.substr(4);
  const size_t length = ids.size() + 1;
  if (length < 4 || (length - 1) % 3 != 0 || ids.back() != '\r') return false;
  auto at = [&](size_t i) { return i == 0 ? ' ' : ids[i - 1]; };
  WodChannelList parsed;
  for (size_t start = 0; start + 1 < length && parsed.count < kMaxWodChannels;
       start += 3) {
    char field[3] = {at(start), at(start + 1), at(start + 2)};
    if (field[1] == ' ') field[0] = field[1] = '0';
    if (field[0] == ' ') field[0] = '0';
    int value = 0;
    for (char c : field) {
      int digit = hexDigit(c);
      if (digit < 0) {
        value = 0;
        break;
      }
      value = value * 16 + digit;
    }
    parsed.ids[parsed.count++] = static_cast<int16_t>(value);
  }
  *list = parsed;
  return true;
}

ChannelListResult readWodChannelList(core::CaptureStream& stream,
                                     core::DamageReporter& reporter,
                                     WodChannelList* list) {
  char text[kWodChannelTextLength];
  size_t length = 0;
  do {
    stream.unescape();
    if (length < kWodChannelTextLength)
      text[length++] = static_cast<char>(stream.current());
    if (!stream.advance()) return ChannelListResult::kCut;
    if (stream.frameTooLong()) {
      core::reportFrameLengthOverflow(stream, reporter);
      return ChannelListResult::kOverflow;
    }
  } while (stream.current() != core::kFend);
  stream.advance();
  stream.header().clear();
  return parseWodChannelText(std::string_view(text, length), list)
             ? ChannelListResult::kRead
             : ChannelListResult::kUnusable;
}

void readWodRecords(core::CaptureStream& stream, core::DamageReporter& reporter,
                    const WodChannelList& list, WodRecordTable& table,
                    std::string* satellite_name) {
  *satellite_name = core::satelliteNameFrom(stream.header(), 7);
  const size_t record_bytes = 4 + static_cast<size_t>(list.count);
  do {
    WodRecord& record = table.nextFree();
    // Fast path: a record that lies inside the block, holds no escape and
    // cannot reach the length limit is taken straight from the buffer.
    if (const uint8_t* p = stream.position();
        record_bytes <= stream.availableInFrame() &&
        std::memchr(p, core::kFesc, record_bytes) == nullptr) {
      record.time = static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 |
                                         static_cast<uint32_t>(p[3]) << 24);
      for (int k = 0; k < list.count; ++k) record.samples[k] = p[4 + k];
      stream.skip(record_bytes);
      table.commit();
      continue;
    }
    record.time = core::readTimeField(stream);
    for (int k = 0; k < list.count; ++k) {
      stream.unescape();
      record.samples[k] = stream.current();
      if (!stream.advance()) return;
      if (stream.frameTooLong()) {
        core::reportFrameLengthOverflow(stream, reporter);
        return;
      }
    }
    if (stream.exhausted()) return;
    table.commit();
  } while (stream.current() != core::kFend);
  stream.advance();
  stream.header().clear();
}

}  // namespace wod
