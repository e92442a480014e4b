// Everything the archive takes from one capture: its TLM and STATUS
// frames, its WOD channel lists and WOD records, and its damage counts.
// Each kind is read by the walk of the program that reads it (VALTAB's for
// TLM, FLAGDUMP's for STATUS, ORBTAB's for WODCH and WOD), with that
// program's reader, so that a damaged frame is what that program makes of
// it and no reader runs into frames another walk would have passed over.
#ifndef ARCHIVE_FILE_FRAMES_H_
#define ARCHIVE_FILE_FRAMES_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/store/records.h"
#include "core/capture/byte_source.h"
#include "core/capture/damage_reporter.h"

namespace archive {

struct SatelliteKind {
  std::string satellite;
  Kind kind;
  auto operator<=>(const SatelliteKind&) const = default;
};

struct ChannelListSeen {
  std::string satellite;
  std::vector<int> ids;
};

// A WOD frame kept raw until a channel list reads it: from its first
// address byte to the last byte before its closing FEND.
struct RawWodFrame {
  std::string satellite;
  std::string bytes;
};

struct FileFrames {
  // As VALTAB counts them.
  core::FileErrorCounts damage;
  // Address fields met: 0 for a file that holds no frame.
  uint64_t frames_met = 0;
  std::map<SatelliteKind, RecordSet> records;
  // Distinct lists in the order met; WOD records were read with the first.
  std::vector<ChannelListSeen> lists;
  // The list WOD records were read with (the file's first), if any.
  std::optional<ChannelListSeen> wod_list;
  // WOD frames of a file without a list.
  std::vector<RawWodFrame> raw_wod;
  // The latest time of its frames and WOD records, 0 when there is none.
  int32_t latest_time = 0;
  void clear() { *this = FileFrames(); }
};

// Makes a source of the capture's bytes from the first, once per walk.
using SourceMaker = std::function<std::unique_ptr<core::ByteSource>()>;

// Bytes in memory that outlive the sources made over them.
std::unique_ptr<core::ByteSource> viewSource(std::string_view bytes);

// Reads the whole capture; *read_error is a read error, if any. WOD
// frames are read with `given_list` when there is one (a live capture's
// list, from an earlier part of it), else with the capture's first list,
// else kept raw.
void readFileFrames(const SourceMaker& make_source, FileFrames* frames,
                    std::string* read_error,
                    const ChannelListSeen* given_list = nullptr);

// WOD frames kept raw, read with `ids`; records land in `records` under
// their satellite with list id `list`.
void decodeRawWod(const std::vector<RawWodFrame>& frames,
                  const std::vector<int>& ids, uint32_t list,
                  std::map<std::string, RecordSet>* records);

}  // namespace archive

#endif  // ARCHIVE_FILE_FRAMES_H_
