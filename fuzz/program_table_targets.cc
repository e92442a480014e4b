// The program_tables target: the walks of the walk target with the damage
// drawn by the screen reporter on a screen in memory, and behind them what
// the programs make of the frames: FLAGDUMP's, VALTAB's (after its menu)
// and ORBTAB's tables.
#include <string>
#include <string_view>
#include <vector>

#include "core/calib/coefficients.h"
#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "core/console/console.h"
#include "core/files/text_file.h"
#include "core/run/screen_reporter.h"
#include "fuzz/memory_file.h"
#include "fuzz/targets.h"
#include "fuzz/walks.h"
#include "status/status_table.h"
#include "tlm/channel_selection.h"
#include "tlm/pick_list.h"
#include "tlm/telemetry_table.h"
#include "tlm/tlm_frames.h"
#include "wod/wod_frames.h"
#include "wod/wod_table.h"

namespace fuzz {
namespace {

core::FieldDelimiter delimiterFrom(uint8_t selector) {
  const core::FieldDelimiter delimiters[] = {core::FieldDelimiter::kSpace,
                                             core::FieldDelimiter::kComma,
                                             core::FieldDelimiter::kTab};
  return delimiters[(selector >> 5) % 3];
}

size_t countLines(std::string_view text) {
  size_t lines = 0;
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string_view::npos;
       at += 2) {
    ++lines;
  }
  return lines;
}

void statusTable(core::CaptureStream& stream,
                 core::CountingReporter& reporter) {
  static MemoryFile table_file("status_table");
  const statusdump::StatusFrameTable table = firstStatusWalk(stream, reporter);
  core::TextWriter output;
  check(output.createOrReplace(table_file.path()).ok(), "open the table");
  statusdump::StatusTableWriter writer(output, table);
  secondStatusWalk(
      stream, table, reporter.counts(),
      [&](const statusdump::StatusFrame& frame) { writer.writeLine(frame); });
  writer.finishLines();
  check(output.close().ok(), "status table");
  // Date line and four head lines, then one line per frame.
  check(countLines(table_file.contents()) ==
            5 + static_cast<size_t>(table.completeFrames()),
        "one line for every STATUS frame");
}

// Channels 0 to 3 with terms; few, since each column formats the values
// of all 256 readings.
const core::CoefficientTable& allChannelCoefficients() {
  static const core::CoefficientTable table = [] {
    std::string text;
    for (int k = 0; k < 4; ++k) {
      std::string line = std::to_string(k) + ":  Channel " + std::to_string(k);
      line.resize(21, ' ');
      line += "+1.5         -0.25       0.001\r\n";
      text += line;
    }
    return core::parseCoefficientText(text);
  }();
  return table;
}

// VALTAB: the first walk, then all channels chosen and the table written
// from the second walk, which must meet the frames the first one counted.
void telemetryTable(core::CaptureStream& stream, core::DamageReporter& reporter,
                    core::FieldDelimiter delimiter) {
  static MemoryFile table_file("telemetry_table");
  size_t frames = 0;
  const tlm::TlmReading reading = firstTlmWalk(stream, reporter, &frames);
  if (reading.bodies_read == 0) {
    check(stream.close().ok(), "close");
    return;
  }
  core::MemoryScreen screen({}, "1");
  tlm::PickList pick_list;
  tlm::ChannelSelection selection;
  check(tlm::chooseProcessingOption(screen, pick_list, allChannelCoefficients(),
                                    reading.satellite_name,
                                    core::kNormalAttribute, &selection)
            .ok(),
        "all channels chosen");
  const tlm::EngineeringTable table =
      tlm::convertToEngineering(selection, allChannelCoefficients());
  core::TextWriter output;
  check(output.createOrReplace(table_file.path()).ok(), "open the table");
  tlm::TelemetryTableWriter writer(output, delimiter, table);
  writer.writeHead(reading, selection, pick_list.items);
  core::CountingReporter quiet;
  tlm::TlmReading again;
  tlm::walkTlmFrames(stream, quiet, again, [&](const tlm::TlmFrame& frame) {
    writer.writeRow(frame);
  });
  writer.finishRows();
  check(stream.close().ok(), "close");
  check(output.close().ok(), "telemetry table");
  // Date line and four head lines, then one row per frame.
  check(countLines(table_file.contents()) == 5 + frames,
        "one row for every TLM frame");
}

void wodTable(core::CaptureStream& stream, core::DamageReporter& reporter,
              uint8_t selector) {
  WodPass pass;
  walkWod(stream, reporter, selector, &pass);
  std::vector<wod::ChannelColumn> columns;
  core::CoefficientTable no_coefficients;
  for (int k = 0; k < pass.list.count; ++k) {
    columns.push_back(wod::channelColumn(no_coefficients, pass.list.ids[k]));
  }
  // On /dev/null: the formatting runs, nothing is kept.
  core::TextWriter output;
  check(output.createOrReplace("/dev/null").ok(), "open /dev/null");
  wod::WodTableCounts counts;
  check(wod::writeWodTable(output, delimiterFrom(selector), pass.satellite_name,
                           pass.list, columns, pass.table, &counts)
            .ok(),
        "WOD table");
  check(counts.processed == pass.table.count() &&
            counts.written + counts.duplicates == counts.processed,
        "every record written or dropped");
}

}  // namespace

int writeProgramTables(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static MemoryFile capture("capture");
  const CaptureInput input = fillCapture(data, size, capture);
  core::CaptureStream stream(input.header_capacity);
  core::MemoryScreen screen;
  core::ScreenReporter reporter(screen);
  reporter.startFile("FUZZ.RAW");
  check(stream.open(capture.path()).ok(), "open");
  runPickedWalk(
      input, stream, reporter, capture,
      {[&] { statusTable(stream, reporter); },
       [&] { telemetryTable(stream, reporter, delimiterFrom(input.selector)); },
       [&] { wodTable(stream, reporter, input.selector); }});
  return 0;
}

}  // namespace fuzz
