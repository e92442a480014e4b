#include "wod/wod_table.h"

#include "core/capture_stream.h"
#include "core/console.h"
#include "core/frame_header.h"
#include "core/text_file.h"

namespace wod {

const core::Banner& orbtabBanner() {
  static const core::Banner banner = {
      "ORBTAB      Version 1.4",
      "04/19/92",
      {"ORBTAB.EXE processes Microsat telemetry data files (raw data in KISS format)",
       "looking for WOD information.  When WOD is found, it decodes the WOD telemetry",
       "data, converts the data into engineering units, time order sorts the data, and",
       "saves it to an ASCII file.  This data may be imported into a spread sheet",
       "program, dumped to a printer, or dumped to the screen for further analysis and/",
       "or plotting."},
  };
  return banner;
}

bool findWodChannelList(core::CaptureStream& stream,
                        core::DamageReporter& reporter, WodChannelList* list,
                        uint32_t* list_overflows) {
  bool found = false;
  core::walkFrames(
      stream, reporter, core::FrameKind::kWodChannels,
      [&](core::CaptureStream& s) {
        switch (readWodChannelList(s, reporter, list)) {
          case ChannelListResult::kRead:
            found = true;
            break;
          case ChannelListResult::kOverflow:
            ++*list_overflows;
            break;
          case ChannelListResult::kUnusable:
            // The cursor is still on the closing FEND under a WODCH header;
            // without this the walk would read the same frame again.
            s.skipToFrameEnd();
            break;
          case ChannelListResult::kCut:
            break;
        }
      },
      [&] { return found; });
  return found;
}

bool gatherWodRecords(core::CaptureStream& stream,
                      core::DamageReporter& reporter,
                      const WodChannelList& list, WodRecordTable& table,
                      std::string* satellite_name) {
  table.reset();
  bool seen = false;
  core::walkFrames(
      stream, reporter, core::FrameKind::kWodRecords,
      [&](core::CaptureStream& s) {
        seen = true;
        readWodRecords(s, reporter, list, table, satellite_name);
      },
      [] { return false; });
  return seen;
}

ChannelColumn channelColumn(const core::CoefficientTable& coefficients,
                            int id) {
  ChannelColumn column;
  if (coefficients.hasLine(id)) {
    const std::string& line = coefficients.lines[id];
    column.title = core::tidyLabel(line.substr(0, core::kLabelLength));
    column.terms = core::readChannelTerms(line);
  } else if (id == 255) {
    column.title = std::string(16, ' ') + "EDAC";
  } else {
    column.title = std::string(13, ' ') + "UNKNOWN";
  }
  column.right_aligned = core::rightJustifyLabel(column.title);
  std::string_view rest = column.right_aligned;
  rest.remove_prefix(std::min<size_t>(2, rest.size()));
  size_t first = rest.find_first_not_of(' ');
  column.short_title = first == std::string_view::npos ? "" : rest.substr(first);
  return column;
}

std::string channelIdLine(std::string_view satellite_name,
                          const WodChannelList& list) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string line(satellite_name);
  line += " WOD dump of channels: ";
  for (int k = 0; k < list.count; ++k) {
    unsigned id = static_cast<uint16_t>(list.ids[k]);
    std::string digits;
    do {
      digits.insert(digits.begin(), kHex[id % 16]);
      id /= 16;
    } while (id != 0);
    if (digits.size() < 2) digits.insert(digits.begin(), '0');
    line += digits;
    line += ' ';
  }
  return line;
}

std::string headingLine(core::FieldDelimiter delimiter,
                        const std::vector<ChannelColumn>& columns) {
  std::string line;
  switch (delimiter) {
    case core::FieldDelimiter::kSpace:
      line = "Date        Time (UTC)";
      for (const ChannelColumn& c : columns) {
        if (c.right_aligned.size() > 4) line += c.right_aligned.substr(4, 16);
      }
      return line;
    case core::FieldDelimiter::kComma:
      line = "Date,Time (UTC)";
      break;
    case core::FieldDelimiter::kTab:
      line = "Date\tTime (UTC)";
      break;
  }
  for (const ChannelColumn& c : columns) {
    line += core::delimiterChar(delimiter);
    line += c.short_title;
  }
  return line;
}

void appendRow(core::FieldDelimiter delimiter, const core::SpacecraftTime& time,
               const long double* values, size_t count, std::string* row) {
  if (delimiter == core::FieldDelimiter::kSpace) {
    *row += core::dateTimeText(time);
    *row += "  ";
    for (size_t k = 0; k < count; ++k) {
      *row += core::rightAligned(core::fixedPoint4(values[k]), 16);
    }
    return;
  }
  const char separator = core::delimiterChar(delimiter);
  *row += core::dateText(time);
  *row += separator;
  *row += core::timeOfDayText(time);
  for (size_t k = 0; k < count; ++k) {
    *row += separator;
    *row += core::fixedPoint4(values[k]);
  }
}

core::Status writeWodTable(core::TextWriter& output,
                           core::FieldDelimiter delimiter,
                           std::string_view satellite_name,
                           const WodChannelList& list,
                           const std::vector<ChannelColumn>& columns,
                           const WodRecordTable& table,
                           WodTableCounts* counts) {
  output.writeLine(" ");
  output.writeLine(" ");
  output.writeLine(channelIdLine(satellite_name, list));
  output.writeLine(" ");
  output.writeLine(" ");
  output.writeLine(headingLine(delimiter, columns));
  output.endLine();

  const size_t n = columns.size();
  long double values[kMaxWodChannels] = {};
  std::string kept_text;  // of the last row written
  std::string text;
  std::string row;
  *counts = WodTableCounts();
  counts->processed = table.count();
  for (size_t r = 1; r <= table.count(); ++r) {
    const WodRecord& record = table.record(r);
    for (size_t k = 0; k < n; ++k) {
      values[k] = core::engineeringValue(columns[k].terms, record.samples[k]);
    }
    core::SpacecraftTime time = core::toCalendar(record.time);
    text = core::dateTimeText(time);
    if (text == kept_text) continue;
    ++counts->written;
    kept_text = text;
    row.clear();
    appendRow(delimiter, time, values, n, &row);
    output.writeLine(row);
    if (!output.status().ok()) break;
  }
  counts->duplicates = counts->processed - counts->written;

  output.writeLine(" ");
  output.writeLine(std::to_string(counts->processed) + " WOD records processed");
  output.writeLine(" ");
  output.writeLine(std::to_string(counts->written) + " WOD records written to disk");
  output.writeLine(" ");
  output.writeLine(std::to_string(counts->duplicates) +
                   " Duplicate WOD records encountered");
  return output.close();
}

namespace {

// The output file stays empty; it is closed like any other.
core::Status stopRun(core::TextWriter& output, const core::Status& stop) {
  core::Status closed = output.close();
  return closed.ok() ? stop : closed;
}

core::Status noWodStop(core::Console& console, core::TextWriter& output) {
  console.clearScreen();
  console.moveTo(15, 1);
  console.bell();
  console.writeLine("WOD Channel IDs NOT found.  WOD Channel ID frame missing or");
  console.writeLine("no WOD data in this file.  Program Terminated");
  return stopRun(output, core::Status::OwnStop());
}

}  // namespace

core::Status runOrbtab(core::Console& console, core::ErrorLog& log,
                       const std::vector<std::string>& args) {
  core::CaptureStream stream(core::kShortHeaderCapacity);
  WodRecordTable table;
  core::Status status = core::openErrorLog(log);
  if (!status.ok()) return status;
  core::showBanner(console, orbtabBanner(), false);
  const core::FieldDelimiter delimiter = core::readDelimiterOption(console, args);

  core::DamageReporter reporter(console);
  core::TextWriter output;
  core::RunFiles files;
  status = core::openRunFiles(console, reporter, stream, output, &files);
  if (!status.ok()) return status;

  WodChannelList list;
  uint32_t list_overflows = 0;
  table.reset();
  const bool have_list =
      findWodChannelList(stream, reporter, &list, &list_overflows);
  status = stream.close();
  if (!status.ok()) return status;
  if (!have_list) return noWodStop(console, output);

  // Pass 2 meets every damaged address field of pass 1 again; its counts
  // alone go to the log, plus the lists only pass 1 reads.
  reporter.counts() = core::FileErrorCounts();
  status = stream.open(files.input.typed);
  if (!status.ok()) return status;
  std::string satellite_name;
  const bool have_wod =
      gatherWodRecords(stream, reporter, list, table, &satellite_name);
  status = stream.close();
  if (!status.ok()) return status;
  reporter.counts().frame_length += list_overflows;
  if (!have_wod) return noWodStop(console, output);

  core::CoefficientTable coefficients;
  status = core::loadCoefficients(console, satellite_name, &coefficients);
  if (!status.ok()) return stopRun(output, status);

  std::vector<ChannelColumn> columns;
  for (int k = 0; k < list.count; ++k) {
    columns.push_back(channelColumn(coefficients, list.ids[k]));
  }
  sortWodRecords(table);
  WodTableCounts counts;
  status = writeWodTable(output, delimiter, satellite_name, list, columns,
                         table, &counts);
  if (!status.ok()) return status;
  return core::appendLogRow(log, reporter.fileName(), reporter.counts());
}

}  // namespace wod
