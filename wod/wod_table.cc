#include "wod/wod_table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/capture_stream.h"
#include "core/console.h"
#include "core/frame_header.h"
#include "core/text_file.h"

namespace wod {

const core::Banner& orbtabBanner() {
  static const core::Banner banner = {
      "ORBTAB      Version 1.4",
      "04/19/92",
      {"ORBTAB.EXE processes Microsat telemetry data files (raw data in KISS "
       "format)",
       "looking for WOD information.  When WOD is found, it decodes the WOD "
       "telemetry",
       "data, converts the data into engineering units, time order sorts the "
       "data, and",
       "saves it to an ASCII file.  This data may be imported into a spread "
       "sheet",
       "program, dumped to a printer, or dumped to the screen for further "
       "analysis and/",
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
  table.reset(list.count);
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
  column.short_title =
      first == std::string_view::npos ? "" : rest.substr(first);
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

void formatDateTime(const core::SpacecraftTime& time, char* text) {
  auto two = [](int value, char* at) {
    at[0] = static_cast<char>('0' + value / 10 % 10);
    at[1] = static_cast<char>('0' + value % 10);
  };
  std::memcpy(text, "MM/DD/YY    hh:mm:ss", kDateTimeLength);
  two(time.month, text);
  two(time.day, text + 3);
  two(time.year % 100, text + 6);
  two(time.hour, text + 12);
  two(time.minute, text + 15);
  two(time.second, text + 18);
}

std::string valueText(core::FieldDelimiter delimiter, long double value) {
  std::string text = core::fixedPoint4(value);
  if (delimiter == core::FieldDelimiter::kSpace) {
    return core::rightAligned(text, 16);
  }
  return core::delimiterChar(delimiter) + text;
}

void appendRow(core::FieldDelimiter delimiter, const char* date_time,
               const std::string* const* value_texts, size_t count,
               std::string* row) {
  if (delimiter == core::FieldDelimiter::kSpace) {
    row->append(date_time, kDateTimeLength);
    row->append("  ");
  } else {
    row->append(date_time, 8);
    row->push_back(core::delimiterChar(delimiter));
    row->append(date_time + 12, 8);
  }
  for (size_t k = 0; k < count; ++k) row->append(*value_texts[k]);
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

  // A column's value depends on nothing but its terms and the raw sample,
  // so each of the 256 texts is made once rather than once per record.
  const size_t n = std::min<size_t>(columns.size(), kMaxWodChannels);
  std::vector<std::string> texts(n * 256);
  for (size_t k = 0; k < n; ++k) {
    for (int x = 0; x < 256; ++x) {
      texts[k * 256 + x] =
          valueText(delimiter, core::engineeringValue(columns[k].terms, x));
    }
  }

  char kept_text[kDateTimeLength];  // of the last row written
  bool any_written = false;
  char text[kDateTimeLength];
  const std::string* row_texts[kMaxWodChannels];
  std::string row;
  *counts = WodTableCounts();
  counts->processed = table.count();
  for (size_t r = 1; r <= table.count(); ++r) {
    const WodRecord& record = table.record(r);
    formatDateTime(core::toCalendar(record.time), text);
    if (any_written && std::memcmp(text, kept_text, kDateTimeLength) == 0) {
      continue;
    }
    ++counts->written;
    any_written = true;
    std::memcpy(kept_text, text, kDateTimeLength);
    for (size_t k = 0; k < n; ++k) {
      row_texts[k] = &texts[k * 256 + record.samples[k]];
    }
    row.clear();
    appendRow(delimiter, text, row_texts, n, &row);
    output.writeLine(row);
    if (!output.status().ok()) break;
  }
  counts->duplicates = counts->processed - counts->written;

  output.writeLine(" ");
  output.writeLine(std::to_string(counts->processed) +
                   " WOD records processed");
  output.writeLine(" ");
  output.writeLine(std::to_string(counts->written) +
                   " WOD records written to disk");
  output.writeLine(" ");
  output.writeLine(std::to_string(counts->duplicates) +
                   " Duplicate WOD records encountered");
  return output.close();
}

namespace {

core::Status noWodStop(core::Console& console, core::TextWriter& output) {
  console.clearScreen();
  console.moveTo(15, 1);
  console.bell();
  console.writeLine(
      "WOD Channel IDs NOT found.  WOD Channel ID frame missing or");
  console.writeLine("no WOD data in this file.  Program Terminated");
  return core::stopWithEmptyOutput(output, core::Status::OwnStop());
}

}  // namespace

core::Status runOrbtab(core::Console& console, core::ErrorLog& log,
                       const std::vector<std::string>& args) {
  core::CaptureStream stream(core::kShortHeaderCapacity);
  WodRecordTable table;
  core::DamageReporter reporter(console);
  core::TextWriter output;
  core::RunFiles files;
  core::FieldDelimiter delimiter = core::FieldDelimiter::kSpace;
  core::Status status =
      core::startPromptedRun(console, log, orbtabBanner(), &args, reporter,
                             stream, output, &delimiter, &files);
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
  if (table.outOfMemory())
    return core::Status::IoError(ENOMEM, files.input.typed);
  reporter.counts().frame_length += list_overflows;
  if (!have_wod) return noWodStop(console, output);

  core::CoefficientTable coefficients;
  status = core::loadCoefficients(console, satellite_name, &coefficients);
  if (!status.ok()) return core::stopWithEmptyOutput(output, status);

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
