#include "status/status_frames.h"

#include <algorithm>
#include <cstring>

#include "core/capture_stream.h"
#include "core/console.h"
#include "core/frame_header.h"
#include "core/null_console.h"
#include "core/text_file.h"

namespace status {

void readStatusBody(core::CaptureStream& stream, core::DamageReporter& reporter,
                    StatusFrameTable& table, const StatusFrameSink& sink) {
  // "STATUS-n " fills positions 1 to 9.
  std::string name = core::satelliteNameFrom(stream.header(), 10);
  int32_t seconds;
  // A capture cut inside the time field leaves nothing of the frame: its
  // date would be made of bytes the capture does not hold.
  if (!core::readTimeField(stream, &seconds)) return;
  table.satellite_name = std::move(name);
  StatusFrame& slot = table.frame;
  slot.status_bytes.fill(0);
  table.date = core::toCalendar(seconds);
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

namespace {

void walkStatusFrames(core::CaptureStream& stream,
                      core::DamageReporter& reporter, StatusFrameTable& table,
                      const StatusFrameSink& sink) {
  table.frame_index = 1;
  core::walkFrames(
      stream, reporter, core::FrameKind::kStatus,
      [&](core::CaptureStream& s) { readStatusBody(s, reporter, table, sink); },
      [] { return false; });
}

}  // namespace

core::Status readStatusFrames(core::CaptureStream& stream,
                              core::DamageReporter& reporter,
                              StatusFrameTable& table) {
  walkStatusFrames(stream, reporter, table, {});
  if (!stream.status().ok()) return stream.close();
  return stream.rewind();
}

namespace {}  // namespace

core::Status writeStatusTable(core::TextWriter& output,
                              core::CaptureStream& stream,
                              const StatusFrameTable& table,
                              core::ErrorLog& log,
                              const core::DamageReporter& reporter) {
  static const char kHex[] = "0123456789ABCDEF";
  output.writeLine(core::tableDateLine(table.satellite_name, table.date));
  output.writeLine(" ");
  output.writeLine(" ");
  output.writeLine("Time (UTC)              Status Byte Data(hex)");
  output.writeLine(" ");
  const int byte_count = std::min<int>(table.byte_count, kMaxStatusBytes);
  // One line of text at a time, written whole.
  std::string line;
  line.reserve(10 + 3 * kMaxStatusBytes);
  auto writeFrame = [&](const StatusFrame& frame) {
    line.assign(frame.frame_time);
    line.append("  ");
    for (int b = 0; b < byte_count; ++b) {
      const uint8_t value = frame.status_bytes[b];
      line.push_back(kHex[value >> 4]);
      line.push_back(kHex[value & 0x0F]);
      line.push_back(' ');
    }
    output.writeLine(line);
  };
  core::NullConsole quiet;
  core::DamageReporter unseen(quiet);
  StatusFrameTable again;
  walkStatusFrames(stream, unseen, again, writeFrame);
  core::Status status = stream.close();
  if (!status.ok()) return status;
  status = output.close();
  if (!status.ok()) return status;
  return core::appendLogRow(log, reporter.fileName(), reporter.counts());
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
  core::CaptureStream stream(core::kLongHeaderCapacity);
  core::DamageReporter reporter(console);
  core::TextWriter output;
  core::RunFiles files;
  core::Status status =
      core::startPromptedRun(console, log, flagdumpBanner(), nullptr, reporter,
                             stream, output, nullptr, &files);
  if (!status.ok()) return status;

  StatusFrameTable table;
  status = readStatusFrames(stream, reporter, table);
  if (!status.ok()) return status;
  return writeStatusTable(output, stream, table, log, reporter);
}

}  // namespace status
