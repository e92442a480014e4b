#include "fuzz/targets.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/calib/coefficients.h"
#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "core/capture/frame_header.h"
#include "core/console/console.h"
#include "core/files/dos_files.h"
#include "core/files/text_file.h"
#include "core/run/screen_reporter.h"
#include "rename/archive_renamer.h"
#include "sift/wod_scan.h"
#include "status/status_frames.h"
#include "tlm/channel_selection.h"
#include "tlm/pick_list.h"
#include "tlm/telemetry_table.h"
#include "tlm/tlm_frames.h"
#include "wod/wod_frames.h"
#include "wod/wod_record_table.h"
#include "wod/wod_table.h"

namespace fuzz {
namespace {

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

// Captures and tables live in memory files, opened by their /proc/self/fd
// paths as any file would be.
class MemoryFile {
 public:
  explicit MemoryFile(const char* name) {
    fd_ = memfd_create(name, MFD_CLOEXEC);
    check(fd_ >= 0, "memfd_create");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  void fill(std::string_view filler, const uint8_t* data, size_t size) {
    check(ftruncate(fd_, 0) == 0, "ftruncate");
    writeAt(0, filler.data(), filler.size());
    writeAt(filler.size(), data, size);
  }
  std::string contents() const {
    std::string bytes;
    char block[4096];
    ssize_t n;
    for (off_t at = 0; (n = pread(fd_, block, sizeof block, at)) > 0; at += n) {
      bytes.append(block, static_cast<size_t>(n));
    }
    return bytes;
  }
  const std::string& path() const { return path_; }

 private:
  void writeAt(size_t offset, const void* bytes, size_t size) {
    const char* from = static_cast<const char*>(bytes);
    while (size > 0) {
      ssize_t n = pwrite(fd_, from, size, static_cast<off_t>(offset));
      check(n > 0, "pwrite");
      from += n;
      offset += static_cast<size_t>(n);
      size -= static_cast<size_t>(n);
    }
  }
  int fd_ = -1;
  std::string path_;
};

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

bool isFixedPoint4(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  const size_t point = text.find('.');
  if (point == 0 || point == std::string_view::npos ||
      text.size() != point + 5) {
    return false;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != point && (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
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

int loadCoefficientFile(const uint8_t* data, size_t size) {
  static MemoryFile file("coefficients");
  file.fill("", data, size);
  // What loadCoefficients does once it has found the file.
  int fd;
  check(core::openRegularFile(file.path(), O_RDONLY, &fd).ok(), "open");
  core::CoefficientTable table;
  check(core::readCoefficientFile(fd, file.path(), &table).ok(), "read");
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check(table.lines == core::parseCoefficientText(bytes).lines,
        "the file read in blocks gives the lines of its whole text");
  check(
      table.lines ==
          core::parseCoefficientText(bytes.substr(0, bytes.find('\x1a'))).lines,
      "the text ends at a byte 26");
  core::CoefficientParser by_byte;
  for (size_t i = 0; i < bytes.size() && !by_byte.done(); ++i) {
    by_byte.add(bytes.substr(i, 1));
  }
  by_byte.end();
  check(by_byte.table().lines == table.lines,
        "a byte at a time gives the same lines");
  check(table.lineCount() <= core::kMaxCoefficientLines, "at most 101 lines");

  for (const std::string& line : table.lines) {
    check(line.size() <= core::kCoefficientLineLength, "at most 80 characters");
    for (size_t column :
         {core::kConstantColumn, core::kLinearColumn, core::kQuadraticColumn}) {
      check(std::isfinite(core::readTerm(line, column)), "terms are finite");
    }
    const core::ChannelTerms terms = core::readChannelTerms(line);
    for (int raw : {0, 1, 2, 127, 128, 254, 255}) {
      check(
          isFixedPoint4(core::fixedPoint4(core::engineeringValue(terms, raw))),
          "values are written as [-]digits.dddd");
    }
    const std::string label = line.substr(0, core::kLabelLength);
    const std::string tidy = core::tidyLabel(label);
    check(tidy.size() + 1 >= label.size() && tidy.size() <= label.size(),
          "tidyLabel drops at most the 3rd character");
    check(core::rightJustifyLabel(tidy).size() == tidy.size(),
          "rightJustifyLabel keeps the length");
  }
  return 0;
}

int matchDosNames(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t split = bytes.find('\0');
  const std::string_view pattern = bytes.substr(0, split);
  const std::string_view name = split == std::string_view::npos
                                    ? std::string_view()
                                    : bytes.substr(split + 1);

  const bool matches = core::matchesDosPattern(pattern, name);
  if (core::isDosName(name)) {
    check(core::matchesDosPattern("*.*", name), "*.* matches every DOS name");
    check(core::matchesDosPattern("????????.???", name),
          "????????.??? matches every DOS name");
    check(core::matchesDosPattern(name, name), "a DOS name matches itself");
    std::string flipped(name);
    for (char& c : flipped) {
      if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
      else if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    }
    check(core::matchesDosPattern(pattern, flipped) == matches,
          "letter case does not count");
  }
  check(core::directoryPart(pattern).size() + core::namePart(pattern).size() ==
            pattern.size(),
        "directory and name parts make up the path");
  return 0;
}

}  // namespace fuzz
