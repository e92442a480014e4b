#include "wod/wod_frames.h"

#include <cctype>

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

bool parseWodChannelText(std::string_view body_text, WodChannelList* list) {
  if (body_text.size() < 5) return false;
  std::string text = " " + std::string(body_text.substr(4));
  // Sound only when the fields of 3 end exactly on one CR.
  if (text.size() < 4 || (text.size() - 1) % 3 != 0 || text.back() != '\r') {
    return false;
  }
  WodChannelList parsed;
  for (size_t at = 0; at + 1 < text.size(); at += 3) {
    std::string field = text.substr(at, 3);
    if (field[1] == ' ') field.replace(0, 2, "00");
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
    if (parsed.count < kMaxWodChannels) parsed.ids[parsed.count++] = static_cast<int16_t>(value);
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
    if (length < kWodChannelTextLength) text[length++] = static_cast<char>(stream.current());
    if (!stream.advance()) return ChannelListResult::kCut;
    if (stream.frameTooLong()) {
      core::reportFrameLengthOverflow(stream, reporter);
      return ChannelListResult::kOverflow;
    }
  } while (stream.current() != core::kFend);
  return parseWodChannelText(std::string_view(text, length), list)
             ? ChannelListResult::kRead
             : ChannelListResult::kUnusable;
}

void readWodRecords(core::CaptureStream& stream, core::DamageReporter& reporter,
                    const WodChannelList& list, WodRecordTable& table,
                    std::string* satellite_name) {
  *satellite_name = core::satelliteNameFrom(stream.header(), 7);
  do {
    WodRecord& record = table.nextFree();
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
