/*
 * Turns the WOD records of a capture into a text table of engineering values in time order, with
 * one row for each distinct second. A run walks the capture twice: the first walk finds the
 * channel list, the second gathers the records that can only be split into samples with that list.
 * The records are then sorted in place and written between heading lines and closing totals.
 * Titles, value slots and samples share one index, the position of the channel in the list, so
 * their order must stay the same throughout. The writer relies on the sort having been done.
 */
#include "wod/wod_table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "core/capture/frame_header.h"
#include "core/console/console.h"
#include "core/files/text_file.h"
#include "core/run/screen_reporter.h"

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

ChannelColumn channelColumn(const core::CoefficientTable& coefficients,
                            int id) {
  ChannelColumn column;
  if (coefficients.hasLine(id)) {
    const std::string& line = coefficients.lines[id];
    column.title = core::tidyLabel(line.substr(0, core::kLabelLength));
    column.terms = core::readChannelTerms(line);
  } else if (id == 255) {
    // Padded to 20 characters, 16 blanks and 4 letters here, 13 and 7 below, so that the label
    // ends at the right edge. The terms keep their default state in both cases.
    column.title = std::string(16, ' ') + "EDAC";
  } else {
    column.title = std::string(13, ' ') + "UNKNOWN";
  }
  column.right_aligned = core::rightJustifyLabel(column.title);
  std::string_view rest = column.right_aligned;
  // The min matters for a title shorter than two characters, as removing more than a view holds is
  // undefined.
  rest.remove_prefix(std::min<size_t>(2, rest.size()));
  size_t first = rest.find_first_not_of(' ');
  // An all-blank title gives an empty heading. The assignment copies the text, so nothing keeps
  // pointing into right_aligned when the column is returned.
  column.short_title =
      first == std::string_view::npos ? "" : rest.substr(first);
  return column;
}

std::string channelIdLine(std::string_view satellite_name,
                          const WodChannelList& list) {
  std::string line(satellite_name);
  line += " WOD dump of channels: ";
  for (int k = 0; k < list.count; ++k) {
    line += channelIdText(list.ids[k]);
    line += ' ';
  }
  return line;
}

std::string headingLine(core::FieldDelimiter delimiter,
                        const std::vector<ChannelColumn>& columns) {
  std::string line;
  switch (delimiter) {
    case core::FieldDelimiter::kSpace:
      // 22 characters, the width that putRow gives the date-time text and its two blanks; "Time"
      // starts at offset 12, above the time of day.
      line = "Date        Time (UTC)";
      for (const ChannelColumn& c : columns) {
        // Characters 4 to 19 of a full 20-character title, so 16 per column. The size test keeps
        // substr from starting past the end of a short title, which would throw.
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

void DateTimeTexts::format(int32_t seconds, char* text) {
  const int32_t day = core::dayNumber(seconds);
  // The first call always builds the date, since day_ starts at a value no 32-bit day number can
  // reach. Later calls reuse date_ until the day changes, in either direction, so unsorted times
  // would cost speed but not correctness.
  if (day != day_) {
    const core::SpacecraftTime date = core::toCalendar(seconds);
    auto two = [](int value, char* at) {
      std::memcpy(at, &core::kTwoDigitTexts[value % 100], 2);
    };
    two(date.month, date_);
    date_[2] = '/';
    two(date.day, date_ + 3);
    date_[5] = '/';
    two(date.year % 100, date_ + 6);
    day_ = day;
  }
  // Date in bytes 0 to 7, blanks in 8 to 11, time of day from 12. putRow picks the two parts out
  // by these offsets.
  std::memcpy(text, date_, 8);
  std::memset(text + 8, ' ', 4);
  core::writeTimeOfDay(seconds, text + 12);
}

char* putRow(core::FieldDelimiter delimiter, const char* date_time,
             const core::ValueSlots* columns, const uint8_t* samples,
             size_t count, char* at) {
  if (delimiter == core::FieldDelimiter::kSpace) {
    std::memcpy(at, date_time, kDateTimeLength);
    std::memset(at + kDateTimeLength, ' ', 2);
    at += kDateTimeLength + 2;
  } else {
    // The four blanks between date and time are dropped and one delimiter takes their place: 8 + 1
    // + 8 gives the 17 bytes that `at` moves on.
    std::memcpy(at, date_time, 8);
    at[8] = core::delimiterChar(delimiter);
    std::memcpy(at + 9, date_time + 12, 8);
    at += 17;
  }
  for (size_t k = 0; k < count; ++k) at = columns[k].put(samples[k], at);
  return at;
}

core::Status writeWodTable(core::TextWriter& output,
                           core::FieldDelimiter delimiter,
                           std::string_view satellite_name,
                           const WodChannelList& list,
                           const std::vector<ChannelColumn>& columns,
                           const WodRecordTable& table, WodTableCounts* counts,
                           core::ProgressLine* progress) {
  output.writeLine(" ");
  output.writeLine(" ");
  output.writeLine(channelIdLine(satellite_name, list));
  output.writeLine(" ");
  output.writeLine(" ");
  output.writeLine(headingLine(delimiter, columns));
  output.endLine();

  // A record holds six samples at most, so further columns would have nothing to read.
  const size_t n = std::min<size_t>(columns.size(), kMaxWodChannels);
  std::vector<core::ValueSlots> slots;
  slots.reserve(n);
  // The date and time, two blanks, the values and the line end.
  size_t row_bytes = kDateTimeLength + 2 + core::ValueSlots::kSlack + 2;
  for (size_t k = 0; k < n; ++k) {
    slots.emplace_back(delimiter, core::readingValues(columns[k].terms));
    // Adds the longest text each column can produce, so that the one size asked of startRow covers
    // every row whatever its samples are.
    row_bytes += slots.back().longestText();
  }

  char kept_text[kDateTimeLength];  // of the last row written
  bool any_written = false;
  char text[kDateTimeLength];
  DateTimeTexts date_times;
  core::RowBuffer rows(output);
  *counts = WodTableCounts();
  const size_t count = table.count();
  counts->processed = count;
  // Progress between runs of rows, not in the loop of each.
  constexpr size_t kRun = core::ProgressLine::kRowsPerUpdate;
  // Records are numbered from 1, so the last run ends at count itself. An empty table skips the
  // loop and still gets its headings and zero totals.
  for (size_t first = 1; first <= count; first += kRun) {
    const size_t last = std::min(count, first + kRun - 1);
    for (size_t r = first; r <= last; ++r) {
      date_times.format(table.time(r), text);
      // Comparing with the last written row alone is enough because sorted records put equal
      // seconds side by side. any_written guards the first pass, when kept_text holds nothing yet.
      if (any_written && std::memcmp(text, kept_text, kDateTimeLength) == 0) {
        continue;
      }
      ++counts->written;
      any_written = true;
      std::memcpy(kept_text, text, kDateTimeLength);
      char* at = rows.startRow(row_bytes);
      rows.endRow(
          putRow(delimiter, text, slots.data(), table.samples(r), n, at));
    }
    // Counts the records gone through, duplicates included, so the progress reaches count even
    // when few rows are written.
    if (progress != nullptr) progress->rowsWritten(last, count);
  }
  // Rows still in the buffer must go out before the totals, which are written to the output
  // directly.
  rows.flush();
  // Three records of the same second give 3 processed, 1 written and 2 duplicates.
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
  return output.status();
}

namespace {

// A sort of so many records takes about half a second or more by itself,
// and the run that gathered them longer: it is announced at once.
constexpr size_t kLongSort = 10000000;

// Ends the run both when the first walk finds no usable channel list and when the second finds no
// WOD frame.
core::Status noWodStop(core::PromptedRun& run) {
  return run.stop(15,
                  "\aWOD Channel IDs NOT found.  WOD Channel ID frame missing "
                  "or\nno WOD data in this file.  Program Terminated\n");
}

core::Status writeTable(core::PromptedRun& run, const WodChannelList& list,
                        WodRecordTable& table,
                        const std::string& satellite_name) {
  core::CoefficientTable coefficients;
  // The coefficients are looked up by satellite name, which is known only once the second walk has
  // read a WOD frame.
  core::Status status = run.loadCoefficients(satellite_name, &coefficients);
  if (!status.ok()) return status;
  std::vector<ChannelColumn> columns;
  columns.reserve(list.count);
  for (int k = 0; k < list.count; ++k) {
    columns.push_back(channelColumn(coefficients, list.ids[k]));
  }
  run.progress().announce(
      "Sorting " + core::groupedNumber(table.count()) + " WOD records",
      table.count() >= kLongSort);
  sortWodRecords(table);
  run.beginWriting();
  WodTableCounts counts;
  return writeWodTable(run.output(), run.delimiter(), satellite_name, list,
                       columns, table, &counts, &run.progress());
}

}  // namespace

core::Status runOrbtab(core::Console& console, core::ErrorLog& log,
                       const std::vector<std::string>& args) {
  core::PromptedRun run(console, log, core::kShortHeaderCapacity);
  core::Status status = run.startWithDelimiterOption(orbtabBanner(), args);
  if (!status.ok()) return status;

  WodChannelList list;
  bool have_list = false;
  status = run.firstWalk([&](core::CaptureStream& capture) {
    // Pass 2 meets the damaged frames ahead of the list again and counts
    // them: here they are only shown. The lists count here, as pass 2
    // passes over them.
    core::ScreenReporter shown_only(console);
    shown_only.startFile(run.reporter().fileName());
    have_list =
        findFirstUsableChannelList(capture, shown_only, run.reporter(), &list);
  });
  // A failed walk is returned as such before the missing list is considered, so a read error is
  // not reported as a capture without WOD.
  if (!status.ok()) return status;
  if (!have_list) return noWodStop(run);

  WodRecordTable table;
  std::string satellite_name;
  bool have_wod = false;
  bool out_of_memory = false;
  return run.finish(
      [&](core::CaptureStream& capture) {
        have_wod = gatherWodRecords(capture, run.reporter(), list, table,
                                    &satellite_name);
        // The one place where memory grows with the capture; the table
        // says so instead of throwing.
        out_of_memory = table.outOfMemory();
        // Assigning an empty table frees the arrays before the error is handled. The flag has to
        // be copied first, as the new table reports no failure.
        if (out_of_memory) table = WodRecordTable();
      },
      [&] {
        // Tested ahead of have_wod: after a refused commit the table lacks records, and a partial
        // table must not be written as if it were whole.
        if (out_of_memory) {
          return run.stopWithEmptyOutput(
              core::Status::IoError(ENOMEM, run.captureName()));
        }
        return have_wod ? writeTable(run, list, table, satellite_name)
                        : noWodStop(run);
      });
}

}  // namespace wod
