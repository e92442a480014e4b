// WODCH and WOD frames: the channel list that Whole Orbit Data collects,
// and the WOD records themselves. ORBTAB reads both; ORBSIFT reads the
// channel list only.
//
// WODCH body: 4 bytes not read, then the IDs as hexadecimal text (first in
// a field of 2 characters, every further one in a field of 3, blanks in
// front), then one CR before the closing FEND. The body text keeps 30
// characters. WOD body: records of a 4-byte time and one sample per listed
// channel, back to back. Every body byte is unescaped.
#ifndef WOD_WOD_FRAMES_H_
#define WOD_WOD_FRAMES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "wod/wod_record_table.h"

namespace core {
class CaptureStream;
class DamageReporter;
}  // namespace core

namespace wod {

inline constexpr size_t kWodChannelTextLength = 30;

struct WodChannelList {
  int count = 0;
  int16_t ids[kMaxWodChannels] = {};
};

enum class ChannelListResult {
  kRead,      // the list is filled
  kOverflow,  // frame length overflow, reported
  kUnusable,  // no sound list (empty, not ended by its CR, < 5 bytes); the
              // list is untouched
  kCut,       // the capture ended inside the frame
};

// An ID as the table and the summary files show it: upper-case
// hexadecimal, two digits at least, as many as it needs.
std::string channelIdText(int16_t id);

// Parses the ID list of a WODCH body text (as collected, 4 leading bytes
// included). More than 6 IDs: the first 6 are kept.
bool parseWodChannelText(std::string_view body_text, WodChannelList* list);

// Reads a WODCH body, the cursor on its first byte. Ends past the closing
// FEND with the header text empty, or after an overflow report.
ChannelListResult readWodChannelList(core::CaptureStream& stream,
                                     core::DamageReporter& reporter,
                                     WodChannelList* list);

// Reads a WOD body into the table, the cursor on its first byte; sets the
// satellite name from the header text. Ends past the closing FEND with the
// header text empty, or after an overflow report; a record cut short is
// dropped.
void readWodRecords(core::CaptureStream& stream, core::DamageReporter& reporter,
                    const WodChannelList& list, WodRecordTable& table,
                    std::string* satellite_name);

// Walks the capture up to its first usable WODCH frame; overflowed and
// unusable lists are passed over. The damage of the address fields goes to
// `frame_reporter`, that of the lists to `list_reporter`. False when the
// capture holds no usable list.
bool findFirstUsableChannelList(core::CaptureStream& stream,
                                core::DamageReporter& frame_reporter,
                                core::DamageReporter& list_reporter,
                                WodChannelList* list);

// What the walk to the first WODCH frame found (ORBSIFT's walk).
struct WodChannelFinding {
  bool wod_found = false;
  std::string satellite_name;  // from character 9 of the WODCH header
  // Empty when the first WODCH frame overflowed or held no sound list.
  WodChannelList list;
};

// Walks the open capture up to its first WODCH frame and reads its list;
// damaged frames ahead of it are counted and reported as in every walk.
WodChannelFinding findFirstWodChannelFrame(core::CaptureStream& stream,
                                           core::DamageReporter& reporter);

// Walks the whole capture and gathers its WOD records into the table (reset
// first). The satellite name is that of the last WOD frame read. False when
// the capture holds no WOD frame.
bool gatherWodRecords(core::CaptureStream& stream,
                      core::DamageReporter& reporter,
                      const WodChannelList& list, WodRecordTable& table,
                      std::string* satellite_name);

}  // namespace wod

#endif  // WOD_WOD_FRAMES_H_
