#include "status/status_frames.h"

#include <algorithm>
#include <cstring>

#include "core/capture_stream.h"
#include "core/console.h"
#include "core/damage_reporter.h"
#include "core/frame_header.h"
#include "core/text_file.h"

namespace statusdump {

void readStatusBody(core::CaptureStream& stream, core::DamageReporter& reporter,
                    StatusFrameTable& table, const StatusFrameSink& sink) {
  // "STATUS-n " fills positions 1 to 9.
  if (!core::readFrameStamp(stream, 10, &table.satellite_name, &table.date)) {
    return;
  }
  StatusFrame& slot = table.frame;
  slot.status_bytes.fill(0);
  slot.frame_time = core::timeOfDayText(table.date);

  const int previous_count = table.byte_count;
  table.byte_count = 1;
  // Fast path: a body up to its FEND that lies inside the block, holds no
  // escape and stays short of the length limit is copied at once. The
  // first byte is a status byte even when it is a FEND.
  const uint8_t* p = stream.position();
  const size_t limit = stream.availableInFrame();
  if (const void* fend =
          limit > 1 ? std::memchr(p + 1, core::kFend, limit - 1) : nullptr) {
    const size_t length = static_cast<const uint8_t*>(fend) - p;
    if (std::memchr(p, core::kFesc, length) == nullptr) {
      std::memcpy(slot.status_bytes.data(), p,
                  std::min(length, kMaxStatusBytes));
      stream.skip(length);
      table.byte_count = static_cast<int>(length) + 1;
    }
  }
  if (table.byte_count == 1) {
    // The long way, byte by byte.
    do {
      stream.unescape();
      if (table.byte_count <= static_cast<int>(kMaxStatusBytes)) {
        slot.status_bytes[table.byte_count - 1] = stream.current();
      }
      if (!stream.advance()) {
        // A capture cut inside the frame: the frame leaves no count behind.
        table.byte_count = previous_count;
        return;
      }
      ++table.byte_count;
      if (stream.frameTooLong()) {
        core::reportFrameLengthOverflow(stream, reporter);
        return;
      }
    } while (stream.current() != core::kFend);
  }

  ++table.frame_index;
  stream.advance();
  --table.byte_count;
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

StatusTableWriter::StatusTableWriter(core::TextWriter& output,
                                     const StatusFrameTable& table)
    : output_(output),
      byte_count_(std::min<int>(table.byte_count, kMaxStatusBytes)) {
  output_.writeLine(core::tableDateLine(table.satellite_name, table.date));
  output_.writeLine(" ");
  output_.writeLine(" ");
  output_.writeLine("Time (UTC)              Status Byte Data(hex)");
  output_.writeLine(" ");
  line_.reserve(10 + 3 * kMaxStatusBytes);
}

void StatusTableWriter::writeLine(const StatusFrame& frame) {
  static const char kHex[] = "0123456789ABCDEF";
  // One line of text at a time, written whole.
  line_.assign(frame.frame_time);
  line_.append("  ");
  for (int b = 0; b < byte_count_; ++b) {
    const uint8_t value = frame.status_bytes[b];
    line_.push_back(kHex[value >> 4]);
    line_.push_back(kHex[value & 0x0F]);
    line_.push_back(' ');
  }
  output_.writeLine(line_);
}

const core::Banner& flagdumpBanner() {
  static const core::Banner banner = {
      "FLAGDUMP     Version 1.6",
      "04/19/92",
      {"FLAGDUMP.EXE reads data from a raw binary KISS formatted Microsat "
       "telemetry",
       "data file.  It strips out the spacecraft status bytes from the STATUS "
       "frame,",
       "converts this data to ASCII, and writes it to an ASCII file for "
       "viewing and",
       "analysis."},
  };
  return banner;
}

core::Status runFlagdump(core::Console& console, core::ErrorLog& log) {
  core::PromptedRun run(console, log, core::kLongHeaderCapacity);
  core::Status status = run.start(flagdumpBanner());
  if (!status.ok()) return status;

  StatusFrameTable table;
  status = run.firstWalk([&](core::CaptureStream& capture) {
    walkStatusFrames(capture, run.reporter(), table);
  });
  if (!status.ok()) return status;
  StatusTableWriter writer(run.output(), table);
  // One line for each frame of a second walk, so that no frame is held. It
  // reports nothing: its damage was reported and counted in the first.
  return run.finish([&](core::CaptureStream& capture) {
    core::CountingReporter quiet;
    StatusFrameTable again;
    walkStatusFrames(capture, quiet, again, [&](const StatusFrame& frame) {
      writer.writeLine(frame);
    });
  });
}

}  // namespace statusdump
