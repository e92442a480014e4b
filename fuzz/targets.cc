/*
 * Turns arbitrary bytes into input files for the capture walkers, the coefficient parser, the DOS
 * name matcher and the table plotter, and aborts as soon as a stated property fails. walkCapture,
 * loadCoefficientFile and drawTable put their bytes in a memory file and hand its path to the code
 * under test, while matchDosNames works on the bytes directly. In walkCapture the first byte
 * selects one walk, and that walk's helper rewinds the stream where it needs a second pass and
 * closes it at the end. The memory files are function statics reused from call to call, so each
 * input replaces the one before it.
 */
#include "fuzz/targets.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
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
#include "plot/tabplot.h"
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

// Unlike assert, this stays active in builds with NDEBUG. The message goes to stderr first because
// abort does not return, and the abort signal is what a fuzzer records as a failing input.
void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

// Captures and tables live in memory files, opened by their /proc/self/fd
// paths as any file would be.
class MemoryFile {
 public:
  // The path names this process's own descriptor, so it works only while fd_ stays open. Opening
  // it gives a separate file position, so readers and writers that use the path do not disturb
  // this object.
  explicit MemoryFile(const char* name) {
    fd_ = memfd_create(name, MFD_CLOEXEC);
    check(fd_ >= 0, "memfd_create");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  void fill(std::string_view filler, const uint8_t* data, size_t size) {
    // Cutting the file to nothing first matters because it is reused: without it, a short input
    // would keep the tail of a longer one before it.
    check(ftruncate(fd_, 0) == 0, "ftruncate");
    writeAt(0, filler.data(), filler.size());
    // The data starts right behind the filler, so the file is filler.size() + size bytes long. An
    // empty filler puts the data at offset 0.
    writeAt(filler.size(), data, size);
  }
  // Reads through pread with its own running offset, so the result starts at byte 0 whatever was
  // read or written before, and the call can be repeated.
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
    // pwrite may take fewer bytes than asked, so the loop moves on by what was written. With size
    // 0 nothing is called and the pointer is not touched.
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

// Uses the top three bits, a value from 0 to 7, taken modulo 3. For example 0xA0 gives 5, and 5 %
// 3 = 2 selects the tab.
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

// Counts CR LF pairs, not lone line feeds. Text behind the last pair is not counted, so a last
// line that lacks its ending shows up as a missing line in the callers' checks.
size_t countLines(std::string_view text) {
  size_t lines = 0;
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string_view::npos;
       at += 2) {
    ++lines;
  }
  return lines;
}

// Two passes over one capture: the first fills the table and reports damage, the second writes a
// line per frame. The writer is built from the table of the first pass, so that pass must be
// complete before it.
void walkStatus(core::CaptureStream& stream, core::DamageReporter& reporter) {
  static MemoryFile table_file("status_table");
  statusdump::StatusFrameTable table;
  statusdump::walkStatusFrames(stream, reporter, table);
  check(stream.rewind().ok(), "rewind");
  core::TextWriter output;
  check(output.createOrReplace(table_file.path()).ok(), "open the table");
  statusdump::StatusTableWriter writer(output, table);
  // The second walk meets the same damage again. A separate reporter and a separate table keep it
  // from being reported twice or counted into the first walk's totals.
  core::CountingReporter quiet;
  statusdump::StatusFrameTable again;
  statusdump::walkStatusFrames(
      stream, quiet, again,
      [&](const statusdump::StatusFrame& frame) { writer.writeLine(frame); });
  writer.finishLines();
  check(stream.close().ok(), "close");
  // The output is closed before its contents are read back for counting, so whatever the writer
  // still holds is in the file by then.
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
  // Built by a lambda in a static initialiser, so the text is put together and parsed once per
  // process, and later inputs share the result.
  static const core::CoefficientTable table = [] {
    std::string text;
    for (int k = 0; k < 4; ++k) {
      std::string line = std::to_string(k) + ":  Channel " + std::to_string(k);
      // Pads the label part to 21 characters so that the terms start at the same offset in each
      // line. "0:  Channel 0" has 13 characters and gets 8 blanks.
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
  // The callback only counts frames. That count is later held against the rows written by the
  // second walk, which makes the two walks check each other.
  tlm::walkTlmFrames(stream, reporter, reading,
                     [&](const tlm::TlmFrame&) { ++frames; });
  check(stream.rewind().ok(), "rewind");
  // Without a frame body there is nothing to tabulate, so the walk ends here. The stream is still
  // closed, as on the full path.
  if (reading.bodies_read == 0) {
    check(stream.close().ok(), "close");
    return;
  }
  // The screen is given "1" as its input, so the menu runs without a person at the keyboard and
  // must end in success.
  core::MemoryScreen screen({}, "1");
  tlm::PickList pick_list;
  tlm::ChannelSelection selection;
  check(tlm::chooseProcessingOption(screen, pick_list, allChannelCoefficients(),
                                    reading.satellite_name,
                                    core::kNormalAttribute, &selection)
            .ok(),
        "all channels chosen");
  // The conversion comes before the second walk because the writer takes the finished engineering
  // table when it is constructed.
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
  // Zero channels is allowed here, whereas walkWod demands at least one whenever its search
  // reports a list as found.
  check(finding.list.count >= 0 && finding.list.count <= wod::kMaxWodChannels,
        "at most 6 channels");
  check(finding.satellite_name.size() <= 6, "a satellite name of 6 at most");
  // The search has already consumed part of the stream. Without going back, the copy would lack
  // the bytes read so far and the comparison below would fail.
  check(stream.rewind().ok(), "rewind");
  std::string copy;
  // Each refill brings one block, which is appended whole. A block lost, repeated or given a wrong
  // size makes the copy differ from the capture.
  while (stream.refill()) {
    copy.append(reinterpret_cast<const char*>(stream.blockData()),
                stream.blockSize());
  }
  check(copy == capture, "the copy is the capture");
  check(stream.close().ok(), "close");
}

// Runs in stages that depend on each other: find a channel list, rewind, gather records for that
// list, sort them, then write the table. The same list goes into the gathering, the columns and
// the writer, so their channel counts agree.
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
  // Must be asked before the close. It shows that damaged input did not make the gathering stop
  // early.
  check(stream.exhausted(), "the WOD walk reads to the end");
  check(stream.close().ok(), "close");
  wod::sortWodRecords(table);
  // Records are numbered from 1, so the first pair compared is 1 and 2, and a table of none or one
  // needs no check. Equal times are accepted, as duplicates are dealt with only when the table is
  // written.
  for (size_t r = 2; r <= table.count(); ++r) {
    check(table.record(r - 1).time <= table.record(r).time, "sorted by time");
  }
  std::vector<wod::ChannelColumn> columns;
  core::CoefficientTable no_coefficients;
  // One column per listed channel, in list order. The coefficient table is empty, so the columns
  // are made without any channel terms.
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
  // Every gathered record must be accounted for: with 5 records of which 2 are dropped as
  // duplicates, processed is 5 and written has to be 3.
  check(counts.processed == table.count() &&
            counts.written + counts.duplicates == counts.processed,
        "every record written or dropped");
}

// Checks only the header text of each frame and skips the rest, so the framing and header reader
// are exercised without a body decoder.
void walkAddresses(core::CaptureStream& stream,
                   core::DamageReporter& reporter) {
  const size_t capacity = stream.header().capacity();
  core::walkFrames(
      stream, reporter, core::FrameKind::kTlm,
      [&](core::CaptureStream& s) {
        std::string_view text = s.header().text();
        check(text.size() <= capacity, "header within its capacity");
        for (char c : text) {
          // The accepted range runs from the blank to 'z'. A byte of 0x80 or more fails whether
          // char is signed or not: it is either negative or above 0x7A.
          check(c >= 0x20 && c <= 0x7A, "header characters pass the test");
        }
        s.skipToFrameEnd();
      },
      [] { return false; });
  check(stream.exhausted(), "the walk reads to the end");
  check(stream.close().ok(), "close");
}

// Accepts an optional minus, at least one digit, a point and exactly four digits. In "-12.3456"
// the point is at 2 once the sign is gone, and the remaining size 7 equals 2 + 5. Texts such as
// "nan" or ".5000" fail.
bool isFixedPoint4(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  const size_t point = text.find('.');
  // The npos test is needed besides the size test: npos + 5 wraps round to 4, so "1234" would
  // otherwise pass as a number with four decimals.
  if (point == 0 || point == std::string_view::npos ||
      text.size() != point + 5) {
    return false;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != point && (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

std::string wholeFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  check(file != nullptr, "open the picture");
  std::string bytes;
  char block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) {
    bytes.append(block, n);
  }
  std::fclose(file);
  return bytes;
}

// Why `svg` is not a picture as TABPLOT writes it, or empty: well-formed
// XML (one root, tags nested, quoted attributes, no declarations,
// processing instructions past the first line, comments or CDATA; only
// the five predefined entities), UTF-8 without control characters, and
// only the elements and attributes of a picture, so nothing active.
std::string svgFault(std::string_view svg) {
  static const std::set<std::string_view> kElements = {
      "svg", "title", "rect", "text", "tspan", "path", "g"};
  static const std::set<std::string_view> kAttributes = {"xmlns",
                                                         "width",
                                                         "height",
                                                         "viewBox",
                                                         "font-family",
                                                         "font-size",
                                                         "font-weight",
                                                         "fill",
                                                         "stroke",
                                                         "stroke-width",
                                                         "stroke-linejoin",
                                                         "stroke-linecap",
                                                         "d",
                                                         "x",
                                                         "y",
                                                         "dx",
                                                         "text-anchor",
                                                         "class"};
  // The declaration must match byte for byte. It is skipped before the tag scan, which can then
  // refuse any further "<?".
  constexpr std::string_view kProlog =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (svg.substr(0, kProlog.size()) != kProlog) return "no XML declaration";
  // UTF-8 and the characters XML allows.
  for (size_t i = 0; i < svg.size();) {
    const unsigned char c = static_cast<unsigned char>(svg[i]);
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
        return "a control character";
      }
      ++i;
      continue;
    }
    // The lead byte gives the sequence length. 0x80 to 0xBF are continuation bytes and 0xC0 and
    // 0xC1 could only begin overlong forms, so they get 0 and are refused. The size test keeps the
    // follow bytes inside the text.
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > svg.size()) return "not UTF-8";
    // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes and 0x0F for three.
    // E2 82 AC starts with 2, becomes 0x82 and ends as 0x20AC.
    uint32_t code = c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const unsigned char follow = static_cast<unsigned char>(svg[i + k]);
      if ((follow & 0xC0) != 0x80) return "not UTF-8";
      code = code << 6 | (follow & 0x3F);
    }
    // Smallest code that needs each length, indexed by length; the first two entries are only
    // padding. E0 80 80 decodes to 0, below 0x800, and is refused as overlong. Surrogates, 0xFFFE
    // and 0xFFFF are not XML characters.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
        code == 0xFFFF) {
      return "not UTF-8 that XML takes";
    }
    i += length;
  }
  auto isNameChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':' ||
           c == '.';
  };
  // Character data and attribute values: "&" only for a predefined entity.
  auto textFault = [](std::string_view text) -> std::string {
    for (size_t at = text.find('&'); at != std::string_view::npos;
         at = text.find('&', at + 1)) {
      bool known = false;
      for (std::string_view entity :
           {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
        // substr clips at the end of the text, so an entity cut short compares unequal. Numeric
        // references such as "&#65;" are refused too.
        known = known || text.substr(at, entity.size()) == entity;
      }
      if (!known) return "an entity reference other than the predefined";
    }
    return "";
  };
  // Names of the elements still open, innermost last. They are views into svg, which outlives
  // them.
  std::vector<std::string_view> open;
  bool root_seen = false;
  size_t i = kProlog.size();
  while (i < svg.size()) {
    if (svg[i] != '<') {
      // find gives npos when no tag follows, and min turns that into the end of the picture, so
      // the loop ends there.
      const size_t next = std::min(svg.find('<', i), svg.size());
      const std::string_view text = svg.substr(i, next - i);
      if (open.empty() &&
          text.find_first_not_of(" \t\r\n") != std::string_view::npos) {
        return "text outside the root element";
      }
      if (std::string why = textFault(text); !why.empty()) return why;
      i = next;
      continue;
    }
    ++i;
    // Refusing "<!" also rules out a DOCTYPE, so no document can define entities of its own.
    if (i < svg.size() && (svg[i] == '!' || svg[i] == '?')) {
      return "a declaration, comment, CDATA section or processing "
             "instruction";
    }
    const bool closing = i < svg.size() && svg[i] == '/';
    if (closing) ++i;
    const size_t name_start = i;
    while (i < svg.size() && isNameChar(svg[i])) ++i;
    const std::string_view name = svg.substr(name_start, i - name_start);
    if (name.empty()) return "a tag without a name";
    if (closing) {
      // An end tag must name the innermost open element. The name is compared before the pop, and
      // an empty stack is tested first since back() needs an element.
      if (open.empty() || open.back() != name) return "tags not nested";
      open.pop_back();
      if (i >= svg.size() || svg[i] != '>') return "an unclosed end tag";
      ++i;
      continue;
    }
    if (!kElements.contains(name)) {
      return "an element of active or unknown content: <" + std::string(name) +
             ">";
    }
    // An empty stack means this tag would be a root. root_seen tells a second root from the first,
    // even when the first closed itself and never reached the stack.
    if (open.empty()) {
      if (root_seen || name != "svg") return "not one svg root element";
      root_seen = true;
    }
    std::set<std::string_view> seen;
    for (;;) {
      const size_t blanks = i;
      while (i < svg.size() && (svg[i] == ' ' || svg[i] == '\n')) ++i;
      if (i >= svg.size()) return "an unclosed tag";
      // The end of the tag is tested before the blank rule because "<g>" and "<g/>" need no blank
      // there.
      if (svg[i] == '>' || svg.substr(i, 2) == "/>") break;
      // No progress over blanks means two attributes touch, as in x="1"y="2", or that the tag name
      // runs into something else.
      if (i == blanks) return "attributes without a blank between";
      const size_t attribute_start = i;
      while (i < svg.size() && isNameChar(svg[i])) ++i;
      const std::string_view attribute =
          svg.substr(attribute_start, i - attribute_start);
      // Neither event attributes nor links are in kAttributes, so the list below would refuse them
      // anyway; testing them first gives the more telling message.
      if (attribute.size() > 2 &&
          (attribute[0] == 'o' || attribute[0] == 'O') &&
          (attribute[1] == 'n' || attribute[1] == 'N')) {
        return "an event attribute: " + std::string(attribute);
      }
      if (attribute.find("href") != std::string_view::npos) {
        return "a link: " + std::string(attribute);
      }
      if (!kAttributes.contains(attribute)) {
        return "an unknown attribute: " + std::string(attribute);
      }
      if (!seen.insert(attribute).second) return "an attribute twice";
      // Only the exact form name="value" passes: no blanks around the equals sign and no single
      // quotes. That lets the value simply run to the next double quote.
      if (svg.substr(i, 2) != "=\"") return "an attribute without a value";
      i += 2;
      const size_t value_end = svg.find('"', i);
      if (value_end == std::string_view::npos) return "an unclosed value";
      const std::string_view value = svg.substr(i, value_end - i);
      if (value.find('<') != std::string_view::npos) return "< in a value";
      if (std::string why = textFault(value); !why.empty()) return why;
      if (value.find("url(") != std::string_view::npos ||
          value.find("script:") != std::string_view::npos) {
        return "a reference in a value";
      }
      if (attribute == "xmlns" && value != "http://www.w3.org/2000/svg") {
        return "another namespace";
      }
      i = value_end + 1;
    }
    // The loop above ended on "/>" or ">". A self-closing element has no end tag to wait for, so
    // only the other kind goes on the stack.
    if (svg[i] == '/') {
      i += 2;
    } else {
      ++i;
      open.push_back(name);
    }
  }
  if (!root_seen) return "no root element";
  if (!open.empty()) return "an element left open";
  return "";
}

}  // namespace

// Splits the input into a selector byte and the capture, writes the capture file, opens the stream
// on it and hands both stream and reporter to one walk. Selector 0x0A, for instance, has walk 2
// with bit 3 set and runs siftWod. Empty input has no selector and is accepted without work.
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
    // The filler and its closing FEND together take kBlockSize - in_first_block bytes, which puts
    // the block boundary exactly behind the chosen number of data bytes.
    filler.push_back(static_cast<char>(core::kFend));
    ++data;
    --size;
  }
  capture.fill(filler, data, size);

  const int walk = selector & 3;
  // The WOD walks use the short header in every case, the address walk only with bit 2. Selector
  // 0x07 therefore gets the short one and 0x03 the long one.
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
        // The string returned by contents() lives until the call is over, so the view siftWod
        // receives stays valid while it compares.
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

// Parses the same bytes as a file, as one text, as the text cut at byte 26, and byte by byte, and
// demands equal lines each time. Differences between these would point to state lost at a block or
// call boundary.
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
  // Feeding stops once the parser says it is done, and end() follows in either case so that a last
  // line without a line ending is treated as in the other parses.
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
    // Samples both ends and the middle of the byte range, where a wrong sign or width in the
    // conversion would show.
    for (int raw : {0, 1, 2, 127, 128, 254, 255}) {
      check(
          isFixedPoint4(core::fixedPoint4(core::engineeringValue(terms, raw))),
          "values are written as [-]digits.dddd");
    }
    const std::string label = line.substr(0, core::kLabelLength);
    const std::string tidy = core::tidyLabel(label);
    // The 1 is added on the left because label.size() - 1 would wrap round for an empty label,
    // which a blank line can give.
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
  // The case without a 0 byte needs its own branch: npos + 1 is 0, and the whole input would
  // become the name as well as the pattern.
  const std::string_view name = split == std::string_view::npos
                                    ? std::string_view()
                                    : bytes.substr(split + 1);

  // Runs for any name, DOS or not, so the matcher also meets odd bytes; the properties below are
  // demanded only of valid names.
  const bool matches = core::matchesDosPattern(pattern, name);
  if (core::isDosName(name)) {
    check(core::matchesDosPattern("*.*", name), "*.* matches every DOS name");
    check(core::matchesDosPattern("????????.???", name),
          "????????.??? matches every DOS name");
    check(core::matchesDosPattern(name, name), "a DOS name matches itself");
    // Swaps the case of ASCII letters only and leaves other bytes alone, so the result does not
    // depend on the locale.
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

// Runs the plotter from argument list to picture file, then follows one of two paths: a refusal
// must give a single-line message, a known exit code and no file, and a success must give a
// picture that svgFault accepts.
int drawTable(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static MemoryFile table("table");
  // The picture goes to a directory of its own, emptied after each run.
  static const std::string out_dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
        "/tabplot_fuzz.XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs the string's own writable
    // buffer, and pattern then holds the real path.
    check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    return pattern;
  }();
  const std::string picture = out_dir + "/OUT.svg";
  const uint8_t selector = data[0];
  table.fill("", data + 1, size - 1);

  std::vector<std::string> args;
  static const char* const kWidths[] = {"", "320", "700", "2400"};
  static const char* const kHeights[] = {"", "240", "700", "3000"};
  static const char* const kChannels[] = {"", "1", "2-3,1", "unknown,1"};
  // For selector 0x1B the low bits 3 give width 2400, the next two give 2 for height 700, and the
  // next two give 1 for channel "1". An empty entry leaves the option out, so the program's
  // default applies.
  const char* width = kWidths[selector & 3];
  const char* height = kHeights[(selector >> 2) & 3];
  const char* channels = kChannels[(selector >> 4) & 3];
  if (*width != '\0') args.insert(args.end(), {"--width", width});
  if (*height != '\0') args.insert(args.end(), {"--height", height});
  if (*channels != '\0') args.insert(args.end(), {"--channels", channels});
  args.insert(args.end(), {table.path(), picture});
  const plot::CommandLine line = plot::parseCommandLine(args);
  check(line.action == plot::Action::kRun, "the command line is taken");

  char* said = nullptr;
  size_t said_size = 0;
  std::FILE* diagnostics = open_memstream(&said, &said_size);
  check(diagnostics != nullptr, "open_memstream");
  const plot::Outcome outcome = plot::runTabplot(line.options, diagnostics);
  // open_memstream settles the buffer pointer and size only on a flush or close, so the stream is
  // closed before said is read. The buffer is then the caller's to free, after the copy is taken.
  check(std::fclose(diagnostics) == 0, "diagnostics");
  const std::string lines(said, said_size);
  std::free(said);
  // Every line names the table.
  for (size_t at = 0; at < lines.size(); at = lines.find('\n', at) + 1) {
    // The length is one more than the path because the colon behind it is compared as well.
    check(lines.compare(at, table.path().size() + 1, table.path() + ":") == 0,
          "diagnostics name the table");
  }
  struct stat st;
  if (!outcome.ok()) {
    check(outcome.message().find('\n') == std::string::npos,
          "a refusal is one line");
    const int code = outcome.exitCode();
    check(code == plot::kExitUsage || code == plot::kExitNotTable ||
              code == plot::kExitNoInput,
          "a refusal's exit code");
    // errno is read only after stat has failed, and it must say that the file does not exist;
    // another failure, such as denied access, would prove nothing.
    check(stat(picture.c_str(), &st) != 0 && errno == ENOENT,
          "a refusal leaves no picture");
    return 0;
  }
  const std::string svg = wholeFile(picture);
  // Removed before the picture is judged, so a failing check leaves no file behind. A later
  // refusal also relies on this, since an old picture would look like one it had written.
  check(unlink(picture.c_str()) == 0, "the picture removed");
  const std::string fault = svgFault(svg);
  if (!fault.empty()) std::fprintf(stderr, "picture: %s\n", fault.c_str());
  check(fault.empty(), "the picture is well-formed and holds nothing active");
  return 0;
}

}  // namespace fuzz
