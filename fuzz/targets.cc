#include "fuzz/targets.h"

#include <string>
#include <string_view>
#include <vector>

#include "core/calib/coefficients.h"
#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "core/capture/frame_header.h"
#include "core/console/console.h"
#include "core/files/text_file.h"
#include "core/run/screen_reporter.h"
#include "fuzz/memory_file.h"
#include "rename/archive_renamer.h"
#include "sift/wod_scan.h"
#include "status/status_table.h"
#include "tlm/channel_selection.h"
#include "tlm/pick_list.h"
#include "tlm/telemetry_table.h"
#include "tlm/tlm_frames.h"
#include "wod/wod_frames.h"
#include "wod/wod_record_table.h"
#include "wod/wod_table.h"

namespace fuzz {
namespace {

core::FieldDelimiter delimiterFrom(uint8_t selector) {
  const core::FieldDelimiter delimiters[] = {core::FieldDelimiter::kSpace,
                                             core::FieldDelimiter::kComma,
                                             core::FieldDelimiter::kTab};
  return delimiters[(selector >> 5) % 3];
}

// A table writer on /dev/null: the formatting runs, nothing is kept.
void openSink(core::TextWriter& writer) {
  check(writer.createOrReplace("/dev/null").ok(), "open /dev/null");
}

size_t countLines(std::string_view text) {
  size_t lines = 0;
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string_view::npos;
       at += 2) {
    ++lines;
  }
  return lines;
}

void walkStatus(core::CaptureStream& stream, core::DamageReporter& reporter) {
  static MemoryFile table_file("status_table");
  statusdump::StatusFrameTable table;
  statusdump::walkStatusFrames(stream, reporter, table);
  check(stream.rewind().ok(), "rewind");
  core::TextWriter output;
  check(output.createOrReplace(table_file.path()).ok(), "open the table");
  statusdump::StatusTableWriter writer(output, table);
  core::CountingReporter quiet;
  statusdump::StatusFrameTable again;
  statusdump::walkStatusFrames(
      stream, quiet, again,
      [&](const statusdump::StatusFrame& frame) { writer.writeLine(frame); });
  writer.finishLines();
  check(stream.close().ok(), "close");
  check(output.close().ok(), "status table");
  // Date line and four head lines, then one line per frame: the writer's
  // walk must meet the frames the first walk counted.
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
void walkTlm(core::CaptureStream& stream, core::DamageReporter& reporter,
             core::FieldDelimiter delimiter) {
  static MemoryFile table_file("telemetry_table");
  tlm::TlmReading reading;
  size_t frames = 0;
  tlm::walkTlmFrames(stream, reporter, reading,
                     [&](const tlm::TlmFrame&) { ++frames; });
  check(stream.rewind().ok(), "rewind");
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

// RETITLE: the walk up to the first TLM frame.
void retitleWalk(core::CaptureStream& stream, core::DamageReporter& reporter) {
  const renamer::FirstTlmFrame first =
      renamer::findFirstTlmFrame(stream, reporter);
  check(first.satellite_name.size() <= 6, "a satellite name of 6 at most");
  check(stream.close().ok(), "close");
}

// ORBSIFT: the walk to the first WODCH frame, then the capture copied
// through the buffer from its first byte.
void siftWod(core::CaptureStream& stream, core::DamageReporter& reporter,
             std::string_view capture) {
  const sift::WodChannelFinding finding =
      sift::findFirstWodChannelFrame(stream, reporter);
  check(finding.list.count >= 0 && finding.list.count <= wod::kMaxWodChannels,
        "at most 6 channels");
  check(finding.satellite_name.size() <= 6, "a satellite name of 6 at most");
  check(stream.rewind().ok(), "rewind");
  std::string copy;
  while (stream.refill()) {
    copy.append(reinterpret_cast<const char*>(stream.blockData()),
                stream.blockSize());
  }
  check(copy == capture, "the copy is the capture");
  check(stream.close().ok(), "close");
}

void walkWod(core::CaptureStream& stream, core::DamageReporter& reporter,
             uint8_t selector) {
  wod::WodChannelList list;
  bool found =
      wod::findFirstUsableChannelList(stream, reporter, reporter, &list);
  check(!found || (list.count >= 1 && list.count <= wod::kMaxWodChannels),
        "1 to 6 channels");
  if (!found) {
    // ORBTAB stops here; go on with a made-up list so that the record
    // reader is fuzzed on every input.
    list.count = 1 + (selector >> 5) % wod::kMaxWodChannels;
    for (int k = 0; k < list.count; ++k) list.ids[k] = static_cast<int16_t>(k);
  }
  check(stream.rewind().ok(), "rewind");
  wod::WodRecordTable table;
  std::string satellite_name;
  wod::gatherWodRecords(stream, reporter, list, table, &satellite_name);
  check(stream.exhausted(), "the WOD walk reads to the end");
  check(stream.close().ok(), "close");
  wod::sortWodRecords(table);
  for (size_t r = 2; r <= table.count(); ++r) {
    check(table.record(r - 1).time <= table.record(r).time, "sorted by time");
  }
  std::vector<wod::ChannelColumn> columns;
  core::CoefficientTable no_coefficients;
  for (int k = 0; k < list.count; ++k) {
    columns.push_back(wod::channelColumn(no_coefficients, list.ids[k]));
  }
  core::TextWriter output;
  openSink(output);
  wod::WodTableCounts counts;
  check(wod::writeWodTable(output, delimiterFrom(selector), satellite_name,
                           list, columns, table, &counts)
            .ok(),
        "WOD table");
  check(counts.processed == table.count() &&
            counts.written + counts.duplicates == counts.processed,
        "every record written or dropped");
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
          check(c >= 0x20 && c <= 0x7A, "header characters pass the test");
        }
        s.skipToFrameEnd();
      },
      [] { return false; });
  check(stream.exhausted(), "the walk reads to the end");
  check(stream.close().ok(), "close");
}

}  // namespace

int walkCapture(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static MemoryFile capture("capture");
  const uint8_t selector = data[0];
  std::string filler;
  ++data;
  --size;
  if ((selector & 0x10) != 0 && size > 0) {
    // One block is kBlockSize bytes: the filler and data[0] + 1 bytes.
    size_t in_first_block = static_cast<size_t>(data[0]) + 1;
    filler.assign(core::kBlockSize - in_first_block - 1, 'x');
    filler.push_back(static_cast<char>(core::kFend));
    ++data;
    --size;
  }
  capture.fill(filler, data, size);

  const int walk = selector & 3;
  const bool short_header = walk == 2 || (walk == 3 && (selector & 0x04) != 0);
  core::CaptureStream stream(short_header ? core::kShortHeaderCapacity
                                          : core::kLongHeaderCapacity);
  core::MemoryScreen screen;
  core::ScreenReporter reporter(screen);
  reporter.startFile("FUZZ.RAW");
  check(stream.open(capture.path()).ok(), "open");
  switch (walk) {
    case 0:
      walkStatus(stream, reporter);
      break;
    case 1:
      if ((selector & 0x08) != 0) {
        retitleWalk(stream, reporter);
      } else {
        walkTlm(stream, reporter, delimiterFrom(selector));
      }
      break;
    case 2:
      if ((selector & 0x08) != 0) {
        siftWod(stream, reporter, capture.contents());
      } else {
        walkWod(stream, reporter, selector);
      }
      break;
    default:
      walkAddresses(stream, reporter);
      break;
  }
  return 0;
}

}  // namespace fuzz
