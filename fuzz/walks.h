// The walks of a fuzzed capture shared by the walk target, which runs them
// over the frame readers alone, and the program_tables target, which runs
// them again with the screen reporter and the programs' tables.
#ifndef FUZZ_WALKS_H_
#define FUZZ_WALKS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "fuzz/memory_file.h"
#include "status/status_frames.h"
#include "tlm/tlm_frames.h"
#include "wod/wod_frames.h"
#include "wod/wod_record_table.h"

namespace fuzz {

// The input of both targets as fuzz/targets.h lays it out: the first byte
// picks the walk, the capture goes into `capture`.
struct CaptureInput {
  uint8_t selector = 0;
  int walk = 0;  // bits 0-1 of the selector
  bool first_only = false;
  size_t header_capacity = 0;
};
CaptureInput fillCapture(const uint8_t* data, size_t size, MemoryFile& capture);

// FLAGDUMP's first walk, which fills the table, then the rewind.
statusdump::StatusFrameTable firstStatusWalk(core::CaptureStream& stream,
                                             core::DamageReporter& reporter);
// Its second walk, which hands the frames to `sink` and must meet every
// frame the first one counted, with the damage `first_counts` the first
// one met. Closes the stream.
void secondStatusWalk(core::CaptureStream& stream,
                      const statusdump::StatusFrameTable& first,
                      const core::FileErrorCounts& first_counts,
                      const statusdump::StatusFrameSink& sink);

// VALTAB's first walk, then the rewind; `frames` counts the frames that
// completed.
tlm::TlmReading firstTlmWalk(core::CaptureStream& stream,
                             core::DamageReporter& reporter, size_t* frames);

// ORBTAB's two walks: the first usable channel list (one made up from the
// selector when there is none, so that the record reader runs on every
// input), then the records of the whole capture, sorted. Closes the stream.
struct WodPass {
  wod::WodChannelList list;
  wod::WodRecordTable table;
  std::string satellite_name;
};
void walkWod(core::CaptureStream& stream, core::DamageReporter& reporter,
             uint8_t selector, WodPass* pass);

// RETITLE's walk to the first TLM frame. Closes the stream.
void retitleWalk(core::CaptureStream& stream, core::DamageReporter& reporter);

// ORBSIFT's walk to the first WODCH frame, then the capture copied through
// the buffer from its first byte. Closes the stream.
void siftWod(core::CaptureStream& stream, core::DamageReporter& reporter,
             std::string_view capture);

// The address fields of every frame alone. Closes the stream.
void walkAddresses(core::CaptureStream& stream, core::DamageReporter& reporter);

// The whole walks of STATUS, TLM and WOD frames, as each target makes them.
struct WholeWalks {
  std::function<void()> status;
  std::function<void()> tlm;
  std::function<void()> wod;
};

// Runs the walk the input picks on the open stream of `capture`: RETITLE's,
// ORBSIFT's and the address walk as above, the others from `whole`.
void runPickedWalk(const CaptureInput& input, core::CaptureStream& stream,
                   core::DamageReporter& reporter, const MemoryFile& capture,
                   const WholeWalks& whole);

}  // namespace fuzz

#endif  // FUZZ_WALKS_H_
