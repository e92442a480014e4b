/*
 * Turns a telemetry table into an SVG picture in two passes over the same scanner.
 * parseCommandLine fills the options, and runTabplot opens the table, settles the output name, the
 * channels and the geometry, then surveys every row for the time range and the usual step. Only
 * after the rewind are the rows fed to the column reduction, because it needs the begin, end and
 * gap limit that the survey found. Failures come back as an Outcome; unreadable rows are merely
 * reported and counted.
 */
#include "plot/tabplot.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "core/files/dos_files.h"
#include "plot/calendar.h"
#include "plot/new_file.h"
#include "plot/reduction.h"
#include "plot/svg_chart.h"
#include "plot/table_reader.h"

namespace plot {
namespace {

// Frames that stop for more than this many usual intervals leave a gap.
constexpr int64_t kGapIntervals = 3;
// Intervals up to a day are counted one by one for their median.
constexpr int64_t kLongestCountedInterval = kSecondsPerDay;
// A table whose rows all share one time is drawn over this span.
constexpr int64_t kLoneTimeSpan = 60;

// Six digits at most keep the result at 999999 or below, so the multiplication cannot overflow an
// int. Signs, blanks and empty text are refused, and *value is written only on success. Zero
// passes here; the caller rejects it.
bool parsePixels(const std::string& text, int* value) {
  if (text.empty() || text.size() > 6) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

// Folds only A to Z; other bytes, such as those of accented letters, stay as they are and so must
// match exactly.
std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Strips spaces but not tabs. The result is a view into the caller's text and lives no longer than
// that text.
std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The limit of nine digits lets selectChannels call std::stoul without an out-of-range exception.
// A longer run of digits is treated as a title instead.
bool allDigits(std::string_view text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The fallback name is for display: an untitled first column shows as "channel 1", but
// selectChannels compares the raw titles, so such a column can be picked by number only.
std::string channelTitle(const std::vector<std::string>& titles, size_t i) {
  return titles[i].empty() ? "channel " + std::to_string(i + 1) : titles[i];
}

// Builds the list for error messages, numbered from 1 as --channels expects, for example "1 Temp,
// 2 channel 2" when the second title is empty.
std::string channelList(const std::vector<std::string>& titles) {
  std::string list;
  for (size_t i = 0; i < titles.size(); ++i) {
    if (i > 0) list += ", ";
    list += std::to_string(i + 1) + " " + channelTitle(titles, i);
  }
  return list;
}

class StderrReporter : public RowReporter {
 public:
  StderrReporter(std::FILE* out, const std::string& table)
      : out_(out), table_(table) {}
  void badRow(int64_t line_number, std::string_view why) override {
    // A string_view need not end in a zero byte, so its length is passed along with the pointer.
    std::fprintf(out_, "%s:%lld: %.*s\n", table_.c_str(),
                 static_cast<long long>(line_number),
                 static_cast<int>(why.size()), why.data());
  }

 private:
  std::FILE* out_;
  // Held by reference, so the name given to the constructor must outlive the reporter.
  const std::string& table_;
};

// What the first pass finds.
struct Survey {
  // Readable rows only; bad ones are counted by the scanner.
  int64_t rows = 0;
  int64_t first = 0;  // earliest and latest time
  int64_t last = 0;
  int64_t usual_interval = 0;  // median step between rows; 0 if none
};

// Reads the table to its end and finds the median step by counting, without storing or sorting the
// steps. Rows may be out of order: the range uses min and max, and steps of zero or less are left
// out of the median. *out must arrive freshly initialised, since rows == 0 marks the first row.
Outcome survey(TableScanner& scanner, RowReporter* reporter, Survey* out) {
  // Counts of each step in seconds; longer steps count in the last slot.
  std::vector<uint64_t> steps(kLongestCountedInterval + 2, 0);
  uint64_t counted = 0;
  Row row;
  int64_t previous = 0;
  while (scanner.next(&row, reporter)) {
    if (out->rows == 0) {
      out->first = out->last = row.seconds;
    } else {
      out->first = std::min(out->first, row.seconds);
      out->last = std::max(out->last, row.seconds);
      int64_t step = row.seconds - previous;
      if (step > 0) {
        // Index 0 stays unused and the last index is kLongestCountedInterval + 1, which is why the
        // vector has two slots more than the limit.
        ++steps[std::min(step, kLongestCountedInterval + 1)];
        ++counted;
      }
    }
    previous = row.seconds;
    ++out->rows;
  }
  // next() returns false both at the end and on a read error, and only the status tells them
  // apart.
  if (!scanner.status().ok()) return Outcome::From(scanner.status());
  uint64_t seen = 0;
  for (size_t step = 1; step < steps.size() && counted > 0; ++step) {
    seen += steps[step];
    // Stops at the first step that covers half of those counted. Steps of 10, 10 and 60 give
    // counted = 3; at 10, seen is 2 and 4 >= 3, so the median is 10. With an even count the lower
    // middle step wins.
    if (seen * 2 >= counted) {
      out->usual_interval = static_cast<int64_t>(step);
      break;
    }
  }
  return Outcome::Ok();
}

std::string sourceText(const Survey& survey, int64_t bad_rows,
                       std::string_view table) {
  std::string text = std::to_string(survey.rows) +
                     (survey.rows == 1 ? " row" : " rows") + " from " +
                     std::string(core::namePart(table));
  if (bad_rows > 0) {
    text += " (" + std::to_string(bad_rows) + " not readable, left out)";
  }
  return text;
}

}  // namespace

// Default sizes and exit codes are spelled out as plain text here, so changing a constant
// elsewhere does not update them.
const char* usageText() {
  return "Usage: tabplot [options] TABLE [OUT.SVG]\n"
         "Draws a table of ORBTAB or VALTAB (space, comma or tab delimited, "
         "also\n"
         "one saved again by a spreadsheet as CSV) as an SVG picture: one "
         "panel per\n"
         "channel, stacked on one UTC time axis. Without OUT.SVG the picture "
         "is\n"
         "written beside the table, named like it with the extension .SVG. "
         "An\n"
         "existing file is never replaced.\n"
         "\n"
         "Options:\n"
         "  --channels LIST  draw only these channels, in this order: numbers "
         "(1 is\n"
         "                   the first channel column), ranges (2-5) or "
         "titles,\n"
         "                   separated by commas\n"
         "  --width N        the picture's width in pixels (default 1200)\n"
         "  --height N       its height in pixels (default: 156 for each "
         "panel and\n"
         "                   100 more, 118 from 6 panels on)\n"
         "  --help           show this help and exit\n"
         "  --version        show the version and exit\n"
         "\n"
         "Rows that cannot be read are named on standard error as "
         "TABLE:LINE: why,\n"
         "and the picture is drawn without them.\n"
         "\n"
         "Exit codes: 0 drawn; 64 a bad command line; 65 not a table of "
         "ORBTAB or\n"
         "VALTAB, or one without rows; 66 not a regular file; otherwise the "
         "error\n"
         "number of a failed file operation, shown as "
         "\"I/O error N (meaning): NAME\".\n"
         "\n"
         "See man tabplot\n";
}

// Options and names may mix in any order, and a repeated option keeps its last value. Arguments
// are judged left to right, so --help wins over mistakes after it but not over one before it.
CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  auto refuse = [&line](const std::string& why) {
    line.action = Action::kRefuse;
    line.refusal = Outcome::Usage(why);
    return line;
  };
  std::vector<std::string> names;
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" counts as a name, which the scanner takes as standard input. After "--"
    // everything is a name, even with a leading dash.
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      names.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      line.action = Action::kHelp;
      return line;
    }
    if (arg == "--version") {
      line.action = Action::kVersion;
      return line;
    }
    std::string option = arg, value;
    bool has_value = false;
    // Splits at the first "=", so a value may itself contain "=". "--help=x" ends up refused as an
    // unknown option, since only the three options below take values.
    if (size_t eq = arg.find('='); eq != std::string::npos) {
      option = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_value = true;
    }
    if (option != "--channels" && option != "--width" && option != "--height") {
      return refuse("unknown option " + option);
    }
    if (!has_value) {
      if (i + 1 == args.size()) return refuse(option + " needs a value");
      // The next argument is taken as the value whatever it looks like, even when it starts with a
      // dash.
      value = args[++i];
    }
    if (option == "--channels") {
      if (trimBlanks(value).empty()) return refuse("--channels needs a list");
      line.options.channels = value;
    } else {
      int* target =
          option == "--width" ? &line.options.width : &line.options.height;
      // Zero is refused because runTabplot reads a width of 0 as "not given".
      if (!parsePixels(value, target) || *target == 0) {
        std::string why = option;
        why.append(" needs a number of pixels, not \"").append(value) += '"';
        return refuse(why);
      }
    }
  }
  if (names.empty()) return refuse("no table named");
  if (names.size() > 2) return refuse("one table and one picture at most");
  line.options.table = names[0];
  if (names.size() == 2) line.options.output = names[1];
  line.action = Action::kRun;
  return line;
}

// Fills *chosen with zero-based columns in the order asked for, each once: "3,1-4" gives 2, 0, 1,
// 3. On failure *chosen may hold the items before the bad one, so use it only when the result is
// true.
bool selectChannels(const std::vector<std::string>& titles,
                    std::string_view list, std::vector<size_t>* chosen,
                    std::string* why) {
  chosen->clear();
  std::vector<bool> taken(titles.size(), false);
  auto take = [&](size_t i) {
    if (!taken[i]) chosen->push_back(i);
    taken[i] = true;
  };
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view item = trimBlanks(list.substr(0, comma));
    // Dropping the comma with its item means one trailing comma is harmless, while an empty item
    // between two commas goes on to the title search and is refused.
    list.remove_prefix(comma == std::string_view::npos ? list.size()
                                                       : comma + 1);
    size_t dash = item.find('-');
    std::string_view from = item.substr(0, dash);
    std::string_view to =
        dash == std::string_view::npos ? from : item.substr(dash + 1);
    // Numbers win over titles, so a column titled "5" is not found by that title. A single number
    // is a range with equal ends. A title with a dash, such as "A-B", fails this test and is
    // looked up whole.
    if (allDigits(from) && allDigits(to)) {
      size_t a = std::stoul(std::string(from)), b = std::stoul(std::string(to));
      if (a < 1 || b > titles.size() || a > b) {
        *why = "no channel " + std::string(item) + " (the table has " +
               std::to_string(titles.size()) + ": " + channelList(titles) + ")";
        return false;
      }
      for (size_t i = a; i <= b; ++i) take(i - 1);
      continue;
    }
    bool found = false;
    // Does not stop at the first match: when several columns share a title, all of them are taken.
    for (size_t i = 0; i < titles.size(); ++i) {
      if (!item.empty() && lowerCase(titles[i]) == lowerCase(item)) {
        take(i);
        found = true;
      }
    }
    if (!found) {
      *why = "no channel titled \"" + std::string(item) +
             "\" (the table has: " + channelList(titles) + ")";
      return false;
    }
  }
  return true;
}

// Replaces the last extension only, so "A.B.TXT" becomes "A.B.SVG". A dot at the very start is
// part of the name, and ".TXT" becomes ".TXT.SVG".
std::string pictureNameFor(std::string_view table) {
  std::string_view directory = core::directoryPart(table);
  std::string_view name = core::namePart(table);
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(directory) + std::string(name) + ".SVG";
}

Outcome runTabplot(const Options& options, std::FILE* diagnostics) {
  TableScanner scanner;
  Outcome outcome = scanner.open(options.table);
  if (!outcome.ok()) return outcome;
  const TableLayout& layout = scanner.layout();

  // The picture goes beside the table under the name the directory holds.
  std::string output =
      options.output.empty()
          ? pictureNameFor(core::resolveCaseBlind(options.table))
          : options.output;
  // Checked before the rows are read, so that an existing picture is refused without a pass over a
  // long table.
  if (core::existsCaseBlind(output)) {
    return Outcome::From(core::Status::IoError(EEXIST, output));
  }

  std::vector<size_t> channels;
  std::string why;
  if (options.channels.empty()) {
    for (size_t i = 0; i < layout.titles.size(); ++i) channels.push_back(i);
  } else if (!selectChannels(layout.titles, options.channels, &channels,
                             &why)) {
    return Outcome::Usage("--channels: " + why);
  }
  ChartGeometry geometry;
  if (!chartGeometry(options.width != 0 ? options.width : kDefaultWidth,
                     options.height, channels.size(), &geometry, &why)) {
    return Outcome::Usage(why);
  }

  StderrReporter reporter(diagnostics, options.table);
  Survey found;
  outcome = survey(scanner, &reporter, &found);
  if (!outcome.ok()) return outcome;
  // Saved now because rewind() starts the scanner's counts again.
  const int64_t bad_rows = scanner.badRows();
  if (bad_rows > 0) {
    std::fprintf(diagnostics, "%s: %lld %s not read and not drawn\n",
                 options.table.c_str(), static_cast<long long>(bad_rows),
                 bad_rows == 1 ? "row was" : "rows were");
  }
  if (found.rows == 0) {
    return Outcome::Failure(kExitNotTable, options.table + ": no rows to draw");
  }
  // VALTAB's rows count from the first row's day; line 1 dates the last.
  const int64_t base =
      layout.kind == TableKind::kValtab
          ? (layout.date_day - scanner.dayRollovers()) * kSecondsPerDay
          : 0;
  // Both ends move to seconds since 1970. For VALTAB, a date line on day 8144 with 2 rollovers
  // puts the first row on day 8142, so base is 8142 * 86400 = 703468800. The rollover count is
  // complete only after a full pass and must be read before the rewind.
  int64_t begin = found.first + base, end = found.last + base;
  // A single time would give an axis of no length, so it is widened by 30 seconds on each side.
  if (begin == end) {
    begin -= kLoneTimeSpan / 2;
    end += kLoneTimeSpan / 2;
  }

  outcome = scanner.rewind();
  if (!outcome.ok()) return outcome;
  // With a usual step of 10 seconds the gap limit is 30. When no step forward was found there is
  // nothing to measure gaps by, and breaks are turned off.
  ColumnReduction reduction(geometry.data_width, channels, begin, end,
                            found.usual_interval > 0
                                ? kGapIntervals * found.usual_interval
                                : ColumnReduction::kNoBreaks);
  Row row;
  // No reporter on this pass, or each bad row would be named twice.
  while (scanner.next(&row, nullptr)) {
    reduction.add(row.seconds + base, row.values);
  }
  if (!scanner.status().ok()) return Outcome::From(scanner.status());

  ChartLabels labels;
  const bool wod = layout.kind == TableKind::kOrbtab;
  if (layout.satellite.empty()) {
    labels.title = wod ? "Whole Orbit Data" : "Telemetry";
  } else {
    labels.title =
        layout.satellite + (wod ? " Whole Orbit Data" : " telemetry");
  }
  labels.source =
      sourceText(found, bad_rows, core::resolveCaseBlind(options.table));
  // Panels and notes follow the chosen order, the same one the reduction was given, so labels and
  // curves stay matched.
  for (size_t i : channels) {
    labels.panels.push_back(channelTitle(layout.titles, i));
    labels.notes.push_back(
        layout.channel_ids.empty() ? "" : "channel " + layout.channel_ids[i]);
  }
  return Outcome::From(writeNewFile(
      output, renderChart(geometry, labels, begin, end, reduction)));
}

}  // namespace plot
