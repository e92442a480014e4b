#include "status/status_table.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "core/capture/spacecraft_clock.h"

namespace statusdump {

StatusTableWriter::StatusTableWriter(core::TextWriter& output,
                                     const StatusFrameTable& table)
    : byte_count_(std::min<int>(table.byte_count, kMaxStatusBytes)),
      lines_(output) {
  output.writeLine(core::tableDateLine(table.satellite_name, table.date()));
  output.writeLine(" ");
  output.writeLine(" ");
  output.writeLine("Time (UTC)              Status Byte Data(hex)");
  output.writeLine(" ");
}

namespace {

// Each byte as two upper-case hexadecimal digits and a blank, in the bytes
// of a word.
constexpr std::array<uint32_t, 256> kHexTexts = [] {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<uint32_t, 256> texts{};
  for (unsigned b = 0; b < 256; ++b) {
    texts[b] = static_cast<uint8_t>(kDigits[b >> 4]) |
               static_cast<uint8_t>(kDigits[b & 0x0F]) << 8 | ' ' << 16;
  }
  return texts;
}();

}  // namespace

void StatusTableWriter::writeLine(const StatusFrame& frame) {
  // The time, two blanks, three characters a byte (one more written) and
  // the line end.
  char* at = lines_.startRow(8 + 2 + 3 * kMaxStatusBytes + 1 + 2);
  core::writeTimeOfDay(frame.seconds, at);
  std::memset(at + 8, ' ', 2);
  at += 10;
  for (int b = 0; b < byte_count_; ++b) {
    std::memcpy(at, &kHexTexts[frame.status_bytes[b]], 4);
    at += 3;
  }
  lines_.endRow(at);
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
    run.beginWriting();
    core::CountingReporter quiet;
    StatusFrameTable again;
    walkStatusFrames(capture, quiet, again, [&](const StatusFrame& frame) {
      writer.writeLine(frame);
    });
    writer.finishLines();
  });
}

}  // namespace statusdump
