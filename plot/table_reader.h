// Reads the tables that ORBTAB and VALTAB write, in their space, comma and
// tab forms, and the same tables saved again by a spreadsheet as CSV
// (quoted fields, trailing empty fields). The table is streamed: rows come
// one at a time, and rewind() starts them over for a further pass.
#ifndef PLOT_TABLE_READER_H_
#define PLOT_TABLE_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plot/line_reader.h"
#include "plot/outcome.h"

namespace plot {

enum class TableKind {
  kOrbtab,  // "Date" and "Time (UTC)" on every row
  kValtab,  // the time of day only; the date of the last row on line 1
  // One "Time (UTC)" column with the date in it ("1992-04-19T11:40:00Z"),
  // no lines above the titles, and empty cells where a row has no value
  // (SATDB's export).
  kDated,
};
enum class Delimiter { kSpace, kComma, kTab };

// What the lines above the first row say.
struct TableLayout {
  TableKind kind = TableKind::kValtab;
  Delimiter delimiter = Delimiter::kSpace;
  std::string satellite;            // empty when the table names none
  std::vector<std::string> titles;  // one per channel column
  // ORBTAB: the channel IDs of its title line ("0A"), when there is one
  // for every column; else empty.
  std::vector<std::string> channel_ids;
  int64_t date_day = 0;  // VALTAB: the date line's day since 1970
  int64_t heading_line = 0;
};

// Gets each row that cannot be read, with its line number and why
// ("not a row of numbers").
class RowReporter {
 public:
  virtual ~RowReporter() = default;
  virtual void badRow(int64_t line_number, std::string_view why) = 0;
};

struct Row {
  // ORBTAB and dated tables: seconds since 1970. VALTAB: seconds since the
  // midnight that begins the first row's day; a time of day that runs back
  // by more than 12 hours starts the next day.
  int64_t seconds = 0;
  // One per title; NaN for an empty cell of a dated table.
  const double* values = nullptr;
  int64_t line_number = 0;
};

class TableScanner {
 public:
  // How many lines may stand above the column titles.
  static constexpr int kHeadingSearchLines = 20;

  // Opens the table and reads down to its column titles; messages name the
  // file as `path` is written, and "-" is standard input.
  Outcome open(std::string_view path);
  const TableLayout& layout() const { return layout_; }

  // The next row in file order; false at the end of the table or after a
  // read error (then status()). Rows that cannot be read go to `reporter`
  // (when not null) and are counted; blank lines and ORBTAB's count lines
  // are passed over.
  bool next(Row* row, RowReporter* reporter);
  // Back to the first row; counts start again.
  Outcome rewind();
  core::Status status() const { return lines_.status(); }
  int64_t badRows() const { return bad_rows_; }
  // VALTAB: the days the rows so far have rolled over into.
  int64_t dayRollovers() const { return day_; }
  // Where a byte 26 ended the table early, once the rows reached it.
  const LineReader::EndOfText& endOfText() const { return lines_.endOfText(); }

 private:
  Outcome readLayout();
  bool firstRowIsDated();
  std::string name_;
  LineReader lines_;
  TableLayout layout_;
  std::vector<double> values_;
  std::vector<std::string_view> fields_;
  std::string scratch_;
  int64_t bad_rows_ = 0;
  int64_t day_ = 0;
  int64_t last_second_of_day_ = -1;
};

// The pieces, for tests and for the scanner.
enum class LineKind { kRow, kBlank, kBad };
// Parses one line below the column titles into *seconds (ORBTAB: since
// 1970; VALTAB: of the day) and values[0 .. titles.size()). For kBad,
// *why says what is wrong. `fields` and `scratch` are working space.
LineKind parseRow(const TableLayout& layout, std::string_view line,
                  int64_t* seconds, double* values, std::string* why,
                  std::vector<std::string_view>* fields, std::string* scratch);

// "hh:mm:ss" (also "h:mm:ss", and "h:mm:ss AM" or "PM") to seconds of the
// day.
bool parseTimeOfDay(std::string_view text, int64_t* seconds);
// A date and a time of day in one text, parted by "T" or blanks, with an
// optional "Z" ("1992-04-19T11:40:00Z", "4/19/1992 11:40:00 AM"), to
// seconds since 1970.
bool parseDateTime(std::string_view text, int64_t* seconds);
// "MM/DD/YY" (years 70..99 are 19xx, the others 20xx), "M/D/YYYY" and
// "YYYY-MM-DD" to days since 1970.
bool parseDate(std::string_view text, int64_t* days);
// A decimal number: optional sign, digits with an optional point and
// fraction, an optional exponent; finite and below 1e15 in size.
bool parseNumber(std::string_view text, double* value);

}  // namespace plot

#endif  // PLOT_TABLE_READER_H_
