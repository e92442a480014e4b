/*
 * Turns the bodies of WODCH and WOD frames into channel lists and records. The list has to come
 * first: a record is read as a time followed by list.count samples, so its length is known only
 * from the list. The frame readers work on a raw pointer from stream.frameBytes() and put the
 * position back with moveTo() on every way out, so that the walk which called them can go on.
 */
#include "wod/wod_frames.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/capture/capture_stream.h"
#include "core/capture/frame_header.h"
#include "core/capture/spacecraft_clock.h"

namespace wod {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Nibbles come out lowest first, so the last loop turns them round. Testing n == 0 makes zero
// yield a digit, and padding gives at least two: 0 becomes "00", 0xA "0A", 0x123 "123". The cast
// to uint16_t holds a negative ID to the four digits that fit.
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
  // For "01 0A\r" length is 7: the fields start at 0 and 3, and the CR sits at 6, where the loop
  // stops.
  if (length < 4 || (length - 1) % 3 != 0 || ids.back() != '\r') return false;
  auto at = [&](size_t i) { return i == 0 ? ' ' : ids[i - 1]; };
  WodChannelList parsed;
  for (size_t start = 0; start + 1 < length && parsed.count < kMaxWodChannels;
       start += 3) {
    char field[3] = {at(start), at(start + 1), at(start + 2)};
    // A blank in the middle leaves a single digit, so whatever stood before it is dropped: "  7"
    // is read as "007".
    if (field[1] == ' ') field[0] = field[1] = '0';
    if (field[0] == ' ') field[0] = '0';
    int value = 0;
    for (char c : field) {
      int digit = hexDigit(c);
      if (digit < 0) {
        // A field that is not hex becomes channel 0 but keeps its slot, so later IDs still line up
        // with their samples.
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
  const core::FrameBytes bytes = stream.frameBytes();
  const uint8_t* p = bytes.at;
  do {
    uint8_t byte;
    p = core::takeDataByte(p, &byte);
    // Bytes beyond the buffer are still consumed, because the loop has to reach the closing FEND.
    if (length < kWodChannelTextLength)
      text[length++] = static_cast<char>(byte);
    // Tested before the loop condition, so *p is not read once the limit is reached.
    if (p >= bytes.limit) {
      if (p >= bytes.end) {
        stream.moveTo(bytes.end);
        return ChannelListResult::kCut;
      }
      stream.moveTo(p);
      core::reportFrameLengthOverflow(stream, reporter);
      return ChannelListResult::kOverflow;
    }
  } while (*p != core::kFend);
  stream.moveTo(p + 1);
  stream.header().clear();
  return parseWodChannelText(std::string_view(text, length), list)
             ? ChannelListResult::kRead
             : ChannelListResult::kUnusable;
}

void readWodRecords(core::CaptureStream& stream, core::DamageReporter& reporter,
                    const WodChannelList& list, WodRecordTable& table,
                    std::string* satellite_name) {
  core::keepSatelliteName(stream.header(), 7, satellite_name);
  const core::FrameBytes bytes = stream.frameBytes();
  const uint8_t* p = bytes.at;
  // Records up to a FEND where a record would begin; the length limit and
  // the end of the capture are met after each sample. A record cut short
  // is not committed, and the next one overwrites it.
  do {
    WodRecord& record = table.nextFree();
    const uint8_t* last;
    p = core::readTimeField(p, &record.time, &last);
    for (int k = 0; k < list.count; ++k) {
      p = core::takeDataByte(p, &record.samples[k]);
      // This is the only limit test, so the list must hold at least one channel. Records committed
      // earlier in the frame stay in the table.
      if (p >= bytes.limit) {
        stream.moveTo(std::min(p, bytes.end));
        if (p < bytes.end) core::reportFrameLengthOverflow(stream, reporter);
        return;
      }
    }
    table.commit();
  } while (*p != core::kFend);
  stream.moveTo(p + 1);
  stream.header().clear();
}

bool findFirstUsableChannelList(core::CaptureStream& stream,
                                core::DamageReporter& frame_reporter,
                                core::DamageReporter& list_reporter,
                                WodChannelList* list) {
  bool found = false;
  core::walkFrames(
      stream, frame_reporter, core::FrameKind::kWodChannels,
      [&](core::CaptureStream& s) {
        // A cut, overlong or unusable list leaves *list unchanged and the walk goes on to the next
        // WODCH frame.
        found = readWodChannelList(s, list_reporter, list) ==
                ChannelListResult::kRead;
      },
      [&] { return found; });
  return found;
}

WodChannelFinding findFirstWodChannelFrame(core::CaptureStream& stream,
                                           core::DamageReporter& reporter) {
  WodChannelFinding finding;
  core::walkFrames(
      stream, reporter, core::FrameKind::kWodChannels,
      [&](core::CaptureStream& s) {
        // "WODCH-n " fills positions 1 to 8.
        finding.satellite_name = core::satelliteNameFrom(s.header(), 9);
        // Whatever the list turned out to be, the capture holds WOD; a
        // list that could not be read stays empty.
        readWodChannelList(s, reporter, &finding.list);
        finding.wod_found = true;
      },
      [&] { return finding.wod_found; });
  return finding;
}

// Returns true once a WOD frame is met, even when no whole record came out of it.
bool gatherWodRecords(core::CaptureStream& stream,
                      core::DamageReporter& reporter,
                      const WodChannelList& list, WodRecordTable& table,
                      std::string* satellite_name) {
  table.reset(list.count);
  bool seen = false;
  core::walkAllFrames(stream, reporter, core::FrameKind::kWodRecords,
                      [&](core::CaptureStream& s) {
                        seen = true;
                        readWodRecords(s, reporter, list, table,
                                       satellite_name);
                      });
  return seen;
}

}  // namespace wod
