/*
 * Turns the bytes of one capture into record sets by walking it up to four times, one frame kind
 * per walk, each walk on a fresh source from the maker. The TLM walk comes first: it sets the
 * damage counts that later walks add to, and if it meets no frame the reading ends there. The
 * channel list walk must precede the WOD walk, which needs a list to split samples into records.
 * Without one the WOD frames stay raw, and decodeRawWod later rebuilds a small capture from them
 * and runs the same WOD reader over it.
 */
#include "archive/file_frames.h"

#include <algorithm>

#include "core/capture/capture_stream.h"
#include "core/capture/frame_header.h"
#include "core/capture/kiss.h"
#include "status/status_frames.h"
#include "tlm/tlm_frames.h"
#include "wod/wod_frames.h"
#include "wod/wod_record_table.h"

namespace archive {
namespace {

// For the walk that keeps WOD frames raw: it needs a reporter, but its damage is not added to the
// file's counts.
class Discard : public core::DamageReporter {
 public:
  void report(core::Damage) override {}
};

// The walks after VALTAB's: the address fields were counted by that walk,
// so only the frame length overflows of their bodies count.
class BodyLengthCounter : public core::DamageReporter {
 public:
  void report(core::Damage damage) override {
    if (in_body && damage == core::Damage::kFrameLength) ++overflows;
  }
  // Set by the callers just around the body reader, so that an overflow reported between bodies is
  // not counted.
  bool in_body = false;
  uint64_t overflows = 0;
};

// The information field from the cursor to the closing FEND, unescaped.
// Frames too long to pass the length test are not kept, so the search
// stops at the frame's reach.
std::string_view unescapedContent(const core::FrameBytes& bytes,
                                  std::string* into) {
  into->clear();
  const uint8_t* p = bytes.at;
  const uint8_t* stop = std::min(bytes.end, bytes.at + core::kFrameReach);
  while (p < stop && *p != core::kFend) {
    uint8_t data;
    p = core::takeDataByte(p, &data);
    into->push_back(static_cast<char>(data));
  }
  // The view points into *into, so it holds only until the next call refills that string.
  return *into;
}

// Zero means no time yet, so the first time is taken even when negative: -5 would fail the test
// against 0 alone.
void keepLatest(int32_t time, FileFrames* frames) {
  if (frames->latest_time == 0 || time > frames->latest_time) {
    frames->latest_time = time;
  }
}

// Closes the stream after a walk and takes the read error from the close. The first error stays;
// one from a later walk does not replace it.
void noteReadError(core::CaptureStream& stream, std::string* read_error) {
  const core::Status status = stream.close();
  if (!status.ok() && read_error->empty()) *read_error = status.message();
}

void readTlm(core::CaptureStream& stream, FileFrames* frames) {
  core::CountingReporter counter;
  tlm::TlmReading reading;
  std::string content;
  std::string_view current;
  // Called from inside the body reader, while `current` still views the content of the frame being
  // read.
  const tlm::TlmFrameSink sink = [&](const tlm::TlmFrame& frame) {
    frames->records[SatelliteKind{reading.satellite_name, Kind::kTlm}].add(
        frame.seconds, 0,
        tlmRecordBytes(current, frame.carried, frame.raw_value.data()));
    keepLatest(frame.seconds, frames);
  };
  core::walkAllFrames(stream, counter, core::FrameKind::kTlm,
                      [&](core::CaptureStream& s) {
                        // Taken before the body is read, because the copy starts at the cursor and
                        // the reader moves it on.
                        current = unescapedContent(s.frameBytes(), &content);
                        tlm::readTlmBodyCarried(s, counter, reading, sink);
                      });
  // Assigned, not added: this has to run before the walks that add their overflows to
  // frame_length.
  frames->damage = counter.counts();
  frames->frames_met = stream.framesMet();
}

void readStatus(core::CaptureStream& stream, FileFrames* frames) {
  BodyLengthCounter discard;
  statusdump::StatusFrameTable table;
  std::string content;
  std::string_view current;
  const statusdump::StatusFrameSink sink =
      [&](const statusdump::StatusFrame& frame) {
        // The record is the unescaped field itself, not the parsed values. The 0 fills the place
        // of the list id, which only WOD records use.
        frames->records[SatelliteKind{table.satellite_name, Kind::kStatus}].add(
            frame.seconds, 0, current);
        keepLatest(frame.seconds, frames);
      };
  core::walkAllFrames(stream, discard, core::FrameKind::kStatus,
                      [&](core::CaptureStream& s) {
                        current = unescapedContent(s.frameBytes(), &content);
                        discard.in_body = true;
                        statusdump::readStatusBody(s, discard, table, sink);
                        discard.in_body = false;
                      });
  frames->damage.frame_length += discard.overflows;
}

void readChannelLists(core::CaptureStream& stream, FileFrames* frames) {
  BodyLengthCounter discard;
  core::walkAllFrames(
      stream, discard, core::FrameKind::kWodChannels,
      [&](core::CaptureStream& s) {
        // "WODCH-n " fills positions 1 to 8.
        std::string satellite = core::satelliteNameFrom(s.header(), 9);
        wod::WodChannelList list;
        discard.in_body = true;
        const wod::ChannelListResult result =
            wod::readWodChannelList(s, discard, &list);
        discard.in_body = false;
        // A list that was not read whole is dropped, but overflows met while reading it have been
        // counted by now.
        if (result != wod::ChannelListResult::kRead) return;
        ChannelListSeen seen{std::move(satellite),
                             std::vector<int>(list.ids, list.ids + list.count)};
        // Both satellite and ids must match, ids in the same order: {1, 2} and {2, 1} are two
        // lists.
        for (const ChannelListSeen& known : frames->lists) {
          if (known.satellite == seen.satellite && known.ids == seen.ids) {
            return;
          }
        }
        frames->lists.push_back(std::move(seen));
      });
  frames->damage.frame_length += discard.overflows;
}

// Ids past kMaxWodChannels are dropped, so count never exceeds that limit.
wod::WodChannelList listOf(const std::vector<int>& ids) {
  wod::WodChannelList list;
  list.count =
      static_cast<int>(std::min<size_t>(ids.size(), wod::kMaxWodChannels));
  for (int k = 0; k < list.count; ++k) {
    list.ids[k] = static_cast<int16_t>(ids[k]);
  }
  return list;
}

// Reads every WOD frame with `list`; each frame's records go to the
// satellite its header names.
uint64_t readWodWith(
    core::CaptureStream& stream, const wod::WodChannelList& list,
    uint32_t list_id,
    const std::function<RecordSet&(const std::string&)>& set_of) {
  BodyLengthCounter discard;
  wod::WodRecordTable table;
  table.reset(list.count);
  std::string satellite;
  core::walkAllFrames(
      stream, discard, core::FrameKind::kWodRecords,
      [&](core::CaptureStream& s) {
        // The table grows over the whole walk and its rows count from 1. With 10 rows before a
        // frame and 14 after, the frame's own rows are 11 to 14.
        const size_t before = table.count();
        discard.in_body = true;
        wod::readWodRecords(s, discard, list, table, &satellite);
        discard.in_body = false;
        // Returning before set_of matters: the callers' set_of inserts into a map, so a frame
        // without records would leave an empty set behind.
        if (table.count() == before) return;
        RecordSet& set = set_of(satellite);
        for (size_t r = before + 1; r <= table.count(); ++r) {
          set.add(
              table.time(r), list_id,
              std::string_view(reinterpret_cast<const char*>(table.samples(r)),
                               static_cast<size_t>(list.count)));
        }
      });
  return discard.overflows;
}

void keepRawWod(core::CaptureStream& stream, FileFrames* frames) {
  Discard discard;
  core::walkAllFrames(stream, discard, core::FrameKind::kWodRecords,
                      [&](core::CaptureStream& s) {
                        const core::FrameBytes bytes = s.frameBytes();
                        // The frame from its first address byte: the cursor has
                        // passed the address field, control and PID.
                        const uint8_t* start = bytes.at - s.frameLength();
                        // The reach is measured from the first address byte, not from the cursor
                        // as in unescapedContent.
                        const uint8_t* stop =
                            std::min(bytes.end, start + core::kFrameReach);
                        // The bytes are searched and kept still escaped, so decodeRawWod can put
                        // them between FENDs again unchanged.
                        const uint8_t* end = bytes.at;
                        while (end < stop && *end != core::kFend) ++end;
                        // A frame with no closing FEND before `stop` is not kept.
                        if (end < stop) {
                          frames->raw_wod.push_back(RawWodFrame{
                              core::satelliteNameFrom(s.header(), 7),
                              std::string(reinterpret_cast<const char*>(start),
                                          static_cast<size_t>(end - start))});
                        }
                        // No reader has consumed the body here, so the cursor must be moved past
                        // it for the walk to go on.
                        s.skipToFrameEnd();
                      });
}

}  // namespace

std::unique_ptr<core::ByteSource> viewSource(std::string_view bytes) {
  return std::make_unique<core::ViewSource>(bytes);
}

void readFileFrames(const SourceMaker& make_source, FileFrames* frames,
                    std::string* read_error,
                    const ChannelListSeen* given_list) {
  frames->clear();
  read_error->clear();
  // Each thread keeps its streams (and their buffers) from file to file.
  thread_local core::CaptureStream long_headers(core::kLongHeaderCapacity);
  long_headers.open(make_source());
  readTlm(long_headers, frames);
  noteReadError(long_headers, read_error);
  // A read error noted by the first walk is still reported on this return.
  if (frames->frames_met == 0) return;

  long_headers.open(make_source());
  readStatus(long_headers, frames);
  noteReadError(long_headers, read_error);

  thread_local core::CaptureStream short_headers(core::kShortHeaderCapacity);
  short_headers.open(make_source());
  readChannelLists(short_headers, frames);
  noteReadError(short_headers, read_error);

  // Opened ahead of the choice because both branches walk this stream, and the one close after
  // them serves either.
  short_headers.open(make_source());
  if (given_list != nullptr || !frames->lists.empty()) {
    // ORBTAB reads every WOD frame with the first list. The list id is set
    // by the writer.
    frames->wod_list =
        given_list != nullptr ? *given_list : frames->lists.front();
    frames->damage.frame_length += readWodWith(
        short_headers, listOf(frames->wod_list->ids), 0,
        [&](const std::string& satellite) -> RecordSet& {
          return frames->records[SatelliteKind{satellite, Kind::kWod}];
        });
  } else {
    keepRawWod(short_headers, frames);
  }
  noteReadError(short_headers, read_error);
  for (auto& [key, set] : frames->records) {
    // The sort must come before the lookup below, which takes the last record of the set as the
    // latest.
    set.sortByKey();
    // A file of WOD alone still dates the list it carries.
    if (key.kind == Kind::kWod && !set.empty()) {
      keepLatest(set.at(set.size() - 1).time, frames);
    }
  }
}

void decodeRawWod(const std::vector<RawWodFrame>& frames,
                  const std::vector<int>& ids, uint32_t list,
                  std::map<std::string, RecordSet>* records) {
  std::string capture;
  for (const RawWodFrame& frame : frames) {
    // Each frame is wrapped as FEND, command, bytes, FEND, so 3 bytes of frame take 6 in the
    // capture.
    capture.push_back(static_cast<char>(core::kFend));
    capture.push_back(static_cast<char>(core::kDataFrameCommand));
    capture.append(frame.bytes);
    capture.push_back(static_cast<char>(core::kFend));
  }
  core::CaptureStream stream(core::kShortHeaderCapacity);
  // The source only views `capture`, so the string must stay unchanged and alive until the stream
  // is closed.
  stream.open(viewSource(capture));
  // The satellite is read again from each frame's header; the name stored in RawWodFrame is not
  // used here.
  readWodWith(stream, listOf(ids), list,
              [&](const std::string& satellite) -> RecordSet& {
                return (*records)[satellite];
              });
  stream.close();
  // Sorts every set in the map, including those the caller passed in already filled.
  for (auto& [satellite, set] : *records) set.sortByKey();
}

}  // namespace archive
