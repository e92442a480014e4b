// The walk target: every program's frame walks and decoders over a fuzzed
// capture, on the frame readers and the capture core alone.
#include <string>
#include <string_view>

#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "core/capture/frame_header.h"
#include "fuzz/memory_file.h"
#include "fuzz/targets.h"
#include "fuzz/walks.h"
#include "status/status_frames.h"
#include "tlm/tlm_frames.h"
#include "wod/wod_frames.h"
#include "wod/wod_record_table.h"

namespace fuzz {
namespace {

// Compares the three damage counts one by one, so that two walks agree only when each kind of
// damage was met equally often.
bool sameCounts(const core::FileErrorCounts& a,
                const core::FileErrorCounts& b) {
  return a.corrupt_data == b.corrupt_data && a.frame_length == b.frame_length &&
         a.call_sign == b.call_sign;
}

}  // namespace

// Needs at least one byte, since data[0] is read without a test; walkCapture() returns early on an
// empty input. The selector byte itself never goes into the capture.
CaptureInput fillCapture(const uint8_t* data, size_t size,
                         MemoryFile& capture) {
  CaptureInput input;
  input.selector = data[0];
  std::string filler;
  ++data;
  --size;
  // With bit 4 set, the next byte chooses where the first block ends within the fuzzed bytes. A
  // byte of 4 gives a filler of kBlockSize - 5 bytes, so five fuzzed bytes end the first block and
  // the sixth opens the second. The byte can ask for up to 256, so kBlockSize must be at least 257
  // or the subtraction wraps.
  if ((input.selector & 0x10) != 0 && size > 0) {
    // One block is kBlockSize bytes: the filler and data[0] + 1 bytes.
    size_t in_first_block = static_cast<size_t>(data[0]) + 1;
    filler.assign(core::kBlockSize - in_first_block - 1, 'x');
    // The filler ends in a frame delimiter, so the fuzzed bytes start right behind one and not in
    // the middle of the run of x.
    filler.push_back(static_cast<char>(core::kFend));
    ++data;
    --size;
  }
  capture.fill(filler, data, size);
  input.walk = input.selector & 3;
  input.first_only = (input.selector & 0x08) != 0;
  // Walk 2 takes the short header, walks 0 and 1 the long one, and walk 3 lets bit 2 choose:
  // selector 0x07 gives the short capacity, 0x03 the long one.
  const bool short_header =
      input.walk == 2 || (input.walk == 3 && (input.selector & 0x04) != 0);
  input.header_capacity =
      short_header ? core::kShortHeaderCapacity : core::kLongHeaderCapacity;
  return input;
}

statusdump::StatusFrameTable firstStatusWalk(core::CaptureStream& stream,
                                             core::DamageReporter& reporter) {
  statusdump::StatusFrameTable table;
  statusdump::walkStatusFrames(stream, reporter, table);
  // The second walk does not rewind for itself, so the stream has to stand at its first byte again
  // here.
  check(stream.rewind().ok(), "rewind");
  return table;
}

void secondStatusWalk(core::CaptureStream& stream,
                      const statusdump::StatusFrameTable& first,
                      const core::FileErrorCounts& first_counts,
                      const statusdump::StatusFrameSink& sink) {
  // A reporter of its own starts from zero and leaves the caller's counts alone, so the two sets
  // can be compared afterwards.
  core::CountingReporter quiet;
  statusdump::StatusFrameTable again;
  size_t frames = 0;
  statusdump::walkStatusFrames(stream, quiet, again,
                               [&](const statusdump::StatusFrame& frame) {
                                 ++frames;
                                 // walkCapture() passes an empty sink, as it only wants the frames
                                 // counted.
                                 if (sink) sink(frame);
                               });
  check(stream.close().ok(), "close");
  check(frames == static_cast<size_t>(first.completeFrames()) &&
            again.completeFrames() == first.completeFrames(),
        "the second walk meets every STATUS frame");
  check(sameCounts(quiet.counts(), first_counts),
        "the second walk meets the same damage");
}

tlm::TlmReading firstTlmWalk(core::CaptureStream& stream,
                             core::DamageReporter& reporter, size_t* frames) {
  tlm::TlmReading reading;
  *frames = 0;
  tlm::walkTlmFrames(stream, reporter, reading,
                     [&](const tlm::TlmFrame&) { ++*frames; });
  // A body can be read without its frame completing, so bodies may outnumber the calls of the
  // callback but never fall below them.
  check(reading.bodies_read >= *frames, "a frame for every body at most");
  check(stream.rewind().ok(), "rewind");
  return reading;
}

void walkWod(core::CaptureStream& stream, core::DamageReporter& reporter,
             uint8_t selector, WodPass* pass) {
  wod::WodChannelList& list = pass->list;
  bool found =
      wod::findFirstUsableChannelList(stream, reporter, reporter, &list);
  check(!found || (list.count >= 1 && list.count <= wod::kMaxWodChannels),
        "1 to 6 channels");
  // The top three bits of the selector give the count: 0xE2 shifted by 5 is 7, 7 % 6 is 1, so the
  // list has 2 channels with the ids 0 and 1.
  if (!found) {
    // ORBTAB stops here; go on with a made-up list so that the record
    // reader is fuzzed on every input.
    list.count = 1 + (selector >> 5) % wod::kMaxWodChannels;
    for (int k = 0; k < list.count; ++k) list.ids[k] = static_cast<int16_t>(k);
  }
  // The search may have stopped at any frame, and the records are gathered from the whole capture,
  // also from before the list.
  check(stream.rewind().ok(), "rewind");
  wod::gatherWodRecords(stream, reporter, list, pass->table,
                        &pass->satellite_name);
  check(stream.exhausted(), "the WOD walk reads to the end");
  check(stream.close().ok(), "close");
  wod::sortWodRecords(pass->table);
  // Records are numbered from 1 and each is compared with the one before, so the loop starts at 2
  // and does nothing for a table of none or one. Equal times pass.
  for (size_t r = 2; r <= pass->table.count(); ++r) {
    check(pass->table.record(r - 1).time <= pass->table.record(r).time,
          "sorted by time");
  }
}

void retitleWalk(core::CaptureStream& stream, core::DamageReporter& reporter) {
  const tlm::FirstTlmFrame first = tlm::findFirstTlmFrame(stream, reporter);
  check(first.satellite_name.size() <= 6, "a satellite name of 6 at most");
  check(stream.close().ok(), "close");
}

void siftWod(core::CaptureStream& stream, core::DamageReporter& reporter,
             std::string_view capture) {
  const wod::WodChannelFinding finding =
      wod::findFirstWodChannelFrame(stream, reporter);
  // A count of 0 is allowed here, unlike in walkWod(), where a list that was found must have a
  // channel.
  check(finding.list.count >= 0 && finding.list.count <= wod::kMaxWodChannels,
        "at most 6 channels");
  check(finding.satellite_name.size() <= 6, "a satellite name of 6 at most");
  check(stream.rewind().ok(), "rewind");
  std::string copy;
  // Takes the blocks raw, past the frame reader. The comparison below fails if the rewind left the
  // stream anywhere but at the first byte or a refill dropped or repeated bytes.
  while (stream.refill()) {
    copy.append(reinterpret_cast<const char*>(stream.blockData()),
                stream.blockSize());
  }
  check(copy == capture, "the copy is the capture");
  check(stream.close().ok(), "close");
}

void walkAddresses(core::CaptureStream& stream,
                   core::DamageReporter& reporter) {
  const size_t capacity = stream.header().capacity();
  core::walkFrames(
      stream, reporter, core::FrameKind::kTlm,
      [&](core::CaptureStream& s) {
        std::string_view text = s.header().text();
        check(text.size() <= capacity, "header within its capacity");
        for (char c : text) {
          // The range runs from the space to 'z'. Bytes from 0x80 up fail it whether char is
          // signed or not: as negative values at the lower bound, else at the upper one.
          check(c >= 0x20 && c <= 0x7A, "header characters pass the test");
        }
        // The body is passed over unread, so this walk exercises the address fields and the search
        // for the frame's end.
        s.skipToFrameEnd();
      },
      [] { return false; });
  check(stream.exhausted(), "the walk reads to the end");
  check(stream.close().ok(), "close");
}

void runPickedWalk(const CaptureInput& input, core::CaptureStream& stream,
                   core::DamageReporter& reporter, const MemoryFile& capture,
                   const WholeWalks& whole) {
  // The walk number is two bits, so the default case is walk 3. first_only matters for walks 1 and
  // 2 alone, and each callback in `whole` has to close the stream itself, as the walks called
  // directly do.
  switch (input.walk) {
    case 0:
      whole.status();
      break;
    case 1:
      if (input.first_only) {
        retitleWalk(stream, reporter);
      } else {
        whole.tlm();
      }
      break;
    case 2:
      if (input.first_only) {
        siftWod(stream, reporter, capture.contents());
      } else {
        whole.wod();
      }
      break;
    default:
      walkAddresses(stream, reporter);
      break;
  }
}

int walkCapture(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Made once and filled again for each input, which saves creating a file on every run.
  static MemoryFile capture("capture");
  const CaptureInput input = fillCapture(data, size, capture);
  core::CaptureStream stream(input.header_capacity);
  core::CountingReporter reporter;
  reporter.startFile("FUZZ.RAW");
  check(stream.open(capture.path()).ok(), "open");
  // The callbacks stand in the order of WholeWalks: status, tlm, wod. All three have the same
  // type, so swapping them would still compile and run the wrong walk.
  runPickedWalk(
      input, stream, reporter, capture,
      {[&] {
         const statusdump::StatusFrameTable table =
             firstStatusWalk(stream, reporter);
         secondStatusWalk(stream, table, reporter.counts(), {});
       },
       [&] {
         // VALTAB's second walk, which writes the rows, must meet the
         // frames of the first, with the same damage.
         size_t frames = 0;
         const tlm::TlmReading first = firstTlmWalk(stream, reporter, &frames);
         core::CountingReporter quiet;
         size_t again = 0;
         tlm::TlmReading second;
         // Starts at the first byte because firstTlmWalk() ended with a rewind; the close comes
         // only after this pass.
         tlm::walkTlmFrames(stream, quiet, second,
                            [&](const tlm::TlmFrame&) { ++again; });
         check(stream.close().ok(), "close");
         check(again == frames && second.bodies_read == first.bodies_read,
               "the second walk meets every TLM frame");
         check(sameCounts(quiet.counts(), reporter.counts()),
               "the second walk meets the same damage");
       },
       [&] {
         WodPass pass;
         walkWod(stream, reporter, input.selector, &pass);
       }});
  return 0;
}

}  // namespace fuzz
