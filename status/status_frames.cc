#include "status/status_frames.h"

#include <cstring>

#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "core/capture/frame_header.h"

namespace statusdump {

void readStatusBody(core::CaptureStream& stream, core::DamageReporter& reporter,
                    StatusFrameTable& table, const StatusFrameSink& sink) {
  // "STATUS-n " fills positions 1 to 9.
  if (!core::readFrameStamp(stream, 10, &table.satellite_name,
                            &table.seconds)) {
    return;
  }
  table.time_read = true;
  StatusFrame& slot = table.frame;
  slot.seconds = table.seconds;

  // The bytes up to the next FEND, the first one taken even when it is a
  // FEND. The length limit keeps them below kMaxStatusBytes.
  static_assert(kMaxStatusBytes > core::kFrameLengthLimit + 1);
  const core::FrameBytes bytes = stream.frameBytes();
  const uint8_t* p = bytes.at;
  int count = 0;
  do {
    p = core::takeDataByte(p, &slot.status_bytes[count]);
    ++count;
    if (p >= bytes.limit) {
      slot.filled = std::max(slot.filled, count);
      if (p >= bytes.end) {
        // A capture cut inside the frame: the frame leaves no count behind.
        stream.moveTo(bytes.end);
        return;
      }
      // The count of an overflowing frame is one more than it stored.
      table.byte_count = count + 1;
      stream.moveTo(p);
      core::reportFrameLengthOverflow(stream, reporter);
      return;
    }
  } while (*p != core::kFend);

  table.byte_count = count;
  ++table.frame_index;
  // Cells past this frame's bytes read 0, as in a slot made anew.
  if (count < slot.filled) {
    std::memset(slot.status_bytes.data() + count, 0, slot.filled - count);
  }
  slot.filled = count;
  stream.moveTo(p + 1);
  stream.header().clear();
  if (sink) sink(slot);
}

void walkStatusFrames(core::CaptureStream& stream,
                      core::DamageReporter& reporter, StatusFrameTable& table,
                      const StatusFrameSink& sink) {
  table.frame_index = 1;
  core::walkAllFrames(stream, reporter, core::FrameKind::kStatus,
                      [&](core::CaptureStream& s) {
                        readStatusBody(s, reporter, table, sink);
                      });
}

}  // namespace statusdump
