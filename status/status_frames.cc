#include "status/status_frames.h"

#include "core/capture_stream.h"
#include "core/console.h"
#include "core/frame_header.h"
#include "core/text_file.h"

namespace status {

void readStatusBody(core::CaptureStream& stream, core::DamageReporter& reporter,
                    StatusFrameTable& table) {
  // "STATUS-n " fills positions 1 to 9.
  table.satellite_name = core::satelliteNameFrom(stream.header(), 10);
  if (table.frames.size() <= static_cast<size_t>(table.frame_index)) {
    table.frames.resize(table.frame_index + 1);
  }
  StatusFrame& slot = table.frames[table.frame_index];
  slot.status_bytes.fill(0);
  table.date = core::toCalendar(core::readTimeField(stream));
  slot.frame_time = core::timeOfDayText(table.date);

  const int previous_count = table.byte_count;
  table.byte_count = 1;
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

  ++table.frame_index;
  stream.advance();
  --table.byte_count;
  stream.header().clear();
}

core::Status readStatusFrames(core::CaptureStream& stream,
                              core::DamageReporter& reporter,
                              StatusFrameTable& table) {
  table.frame_index = 1;
  core::walkFrames(
      stream, reporter, core::FrameKind::kStatus,
      [&](core::CaptureStream& s) { readStatusBody(s, reporter, table); },
      [] { return false; });
  return stream.close();
}

namespace {

std::string dateLine(const std::string& name, const core::SpacecraftTime& d) {
  return name + "     " + std::to_string(d.month) + "/" + std::to_string(d.day) +
         "/" + std::to_string(d.year) + "     UTC";
}

}  // namespace

core::Status writeStatusTable(core::TextWriter& output,
                              const StatusFrameTable& table,
                              core::ErrorLog& log,
                              const core::DamageReporter& reporter) {
  static const char kHex[] = "0123456789ABCDEF";
  output.writeLine(dateLine(table.satellite_name, table.date));
  output.writeLine(" ");
  output.writeLine(" ");
  output.writeLine("Time (UTC)              Status Byte Data(hex)");
  output.writeLine(" ");
  for (int f = 1; f <= table.completeFrames(); ++f) {
    const StatusFrame& frame = table.frames[f];
    output.write(frame.frame_time);
    output.write("  ");
    for (int b = 0; b < table.byte_count && b < static_cast<int>(kMaxStatusBytes);
         ++b) {
      uint8_t value = frame.status_bytes[b];
      output.write(kHex[value >> 4]);
      output.write(kHex[value & 0x0F]);
      output.write(' ');
    }
    output.endLine();
    if (!output.status().ok()) break;
  }
  core::Status status = output.close();
  if (!status.ok()) return status;
  return core::appendLogRow(log, reporter.fileName(), reporter.counts());
}

const core::Banner& flagdumpBanner() {
  static const core::Banner banner = {
      "FLAGDUMP     Version 1.6",
      "04/19/92",
      {"FLAGDUMP.EXE reads data from a raw binary KISS formatted Microsat telemetry",
       "data file.  It strips out the spacecraft status bytes from the STATUS frame,",
       "converts this data to ASCII, and writes it to an ASCII file for viewing and",
       "analysis."},
  };
  return banner;
}

core::Status runFlagdump(core::Console& console, core::ErrorLog& log) {
  core::Status status = core::openErrorLog(log);
  if (!status.ok()) return status;
  core::showBanner(console, flagdumpBanner(), true);

  core::CaptureStream stream(core::kLongHeaderCapacity);
  core::DamageReporter reporter(console);
  core::TextWriter output;
  core::RunFiles files;
  status = core::openRunFiles(console, reporter, stream, output, &files);
  if (!status.ok()) return status;

  StatusFrameTable table;
  status = readStatusFrames(stream, reporter, table);
  if (!status.ok()) return status;
  return writeStatusTable(output, table, log, reporter);
}

}  // namespace status
