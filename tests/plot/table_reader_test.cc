/*
 * Feeds small tables, held here as strings, to the table scanner and compares the layout, the rows
 * and the refused rows with what each case expects. A case is written to a temporary file, opened
 * and read through next() until it returns false, while a Collector gathers the complaints by line
 * number. The parameterized test then rewinds and reads again, since both passes must agree.
 * Separate tests cover a line over the length limit and texts that open() must refuse with a
 * reason. Rows and complaints are copied into plain structs with defaulted equality, so whole
 * vectors are compared at once.
 */
#include "plot/table_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/calendar/calendar.h"
#include "tests/support/test_dirs.h"

namespace {

using plot::Delimiter;
using plot::TableKind;
using plot::TableScanner;

struct BadRow {
  int64_t line;
  std::string why;
  bool operator==(const BadRow&) const = default;
};

class Collector : public plot::RowReporter {
 public:
  // A string_view does not own its text, so the reason is copied into a string that can outlive
  // the call.
  void badRow(int64_t line_number, std::string_view why) override {
    rows.push_back({line_number, std::string(why)});
  }
  // Kept in the order of the reports, which the comparison with the expected vector checks too.
  std::vector<BadRow> rows;
};

// A row as the tests keep it. In a kValtab table the seconds count from midnight of the first
// row's day, since its rows give a time of day; in the other kinds they include the date, as at()
// computes it.
struct Read {
  int64_t seconds;
  std::vector<double> values;
  bool operator==(const Read&) const = default;
};

// gtest finds this operator through the namespace and uses it to show rows when a comparison
// fails, so a mismatch can be read as "seconds: values".
std::ostream& operator<<(std::ostream& out, const Read& r) {
  out << r.seconds << ":";
  for (double v : r.values) out << " " << v;
  return out;
}
std::ostream& operator<<(std::ostream& out, const BadRow& b) {
  return out << b.line << ": " << b.why;
}

// An empty cell, as the tests write it down (the reader takes no value
// this large).
constexpr double kEmpty = -1e300;

// Whole days become seconds and the time of day is added: 11:40:00 adds 11 * 3600 + 40 * 60 =
// 42000 to the start of its day.
int64_t at(int year, int month, int day, int h, int m, int s) {
  return core::daysFromCivil({year, month, day}) * core::kSecondsPerDay +
         h * 3600 + m * 60 + s;
}
// The time of day alone, as kValtab rows are expected: 23:58:44 is 86324. Rows after midnight get
// 86400 added by the case itself.
int64_t clock(int h, int m, int s) { return h * 3600 + m * 60 + s; }

// The counts that follow the rows in the ORBTAB cases. Those cases expect no bad rows, so the
// scanner has to pass over these lines without reporting them.
const char kWodCounts[] =
    " \r\n3 WOD records processed\r\n \r\n2 WOD records written to disk\r\n"
    " \r\n1 Duplicate WOD records encountered\r\n";

// One table and all that reading it must give. The titles leave out the date and time columns, and
// the ids come from the "dump of channels" line, so they stay empty for tables without one.
struct ReaderCase {
  const char* name;
  std::string text;
  TableKind kind;
  Delimiter delimiter;
  std::string satellite;
  std::vector<std::string> titles;
  std::vector<std::string> ids;
  int64_t date_day;  // VALTAB only
  std::vector<Read> rows;
  // Defaulted so that a case whose rows can all be read may leave it out; the test then demands
  // that nothing is reported.
  std::vector<BadRow> bad = {};
};

// Years of two digits are expected on both sides of 2000: 12/31/99 is 1999, 01/01/00 is 2000 and
// 1/1/70 is 1970. In 12-hour times 12:00:30 AM is 00:00:30 and 12:00:00 PM is noon, while 13:00:00
// PM and 0:10:00 AM make bad rows.
std::vector<ReaderCase> readerCases() {
  const int64_t apr19 = core::daysFromCivil({1992, 4, 19});
  const int64_t apr20 = core::daysFromCivil({1992, 4, 20});
  // The kinds differ in how they treat missing values. In a kDated table a short row is filled up:
  // "4/19/92 1:00:00 PM,3" under two titles gives 3 and an empty cell. In a kValtab table
  // "13:05:11,1" under two titles is a bad row. Surplus empty fields at the end of a line are
  // dropped, but surplus values make the row bad.
  return {
      {"OrbtabSpace",
       " \r\n \r\nPACSAT WOD dump of channels: 0A 13 \r\n \r\n \r\n"
       "Date        Time (UTC)     +5 Volt Bus      +Z Array V\r\n\r\n"
       "04/19/92    11:40:00            5.0020          0.3069\r\n"
       "04/19/92    11:41:00            5.0325         -0.4092\r\n" +
           std::string(kWodCounts),
       TableKind::kOrbtab,
       Delimiter::kSpace,
       "PACSAT",
       {"+5 Volt Bus", "+Z Array V"},
       {"0A", "13"},
       0,
       {{at(1992, 4, 19, 11, 40, 0), {5.002, 0.3069}},
        {at(1992, 4, 19, 11, 41, 0), {5.0325, -0.4092}}}},
      {"OrbtabComma",
       " \r\n \r\nLUSAT WOD dump of channels: 10 FF \r\n \r\n \r\n"
       "Date,Time (UTC),Box Temp,EDAC\r\n\r\n"
       "12/31/99,23:59:59,21.7692,214.0000\r\n"
       "01/01/00,00:00:00,-21.7692,215.0000\r\n" +
           std::string(kWodCounts),
       TableKind::kOrbtab,
       Delimiter::kComma,
       "LUSAT",
       {"Box Temp", "EDAC"},
       {"10", "FF"},
       0,
       {{at(1999, 12, 31, 23, 59, 59), {21.7692, 214}},
        {at(2000, 1, 1, 0, 0, 0), {-21.7692, 215}}}},
      {"OrbtabTab",
       " \r\n \r\nLUSAT WOD dump of channels: 2A 05 \r\n \r\n \r\n"
       "Date\tTime (UTC)\tUNKNOWN\tBattery V\r\n\r\n"
       "04/20/92\t01:10:00\t64.0000\t11.3750\r\n" +
           std::string(kWodCounts),
       TableKind::kOrbtab,
       Delimiter::kTab,
       "LUSAT",
       {"UNKNOWN", "Battery V"},
       {"2A", "05"},
       0,
       {{at(1992, 4, 20, 1, 10, 0), {64, 11.375}}}},
      // Times that run back by more than 12 hours are the next day; a
      // smaller step back is the same day. Line 1 dates the last row.
      {"ValtabSpaceOverMidnight",
       "WEBER     4/20/1992     UTC\r\n \r\n \r\n"
       "Time (UTC)     +5 Volt Bus   Flare Counter\r\n \r\n"
       "23:58:44            5.0325         15.0000\r\n"
       "23:59:45            4.9715         15.0000\r\n"
       "23:50:00            4.9715         16.0000\r\n"
       "00:00:46            5.0020        -17.0000\r\n",
       TableKind::kValtab,
       Delimiter::kSpace,
       "WEBER",
       {"+5 Volt Bus", "Flare Counter"},
       {},
       apr20,
       {{clock(23, 58, 44), {5.0325, 15}},
        {clock(23, 59, 45), {4.9715, 15}},
        {clock(23, 50, 0), {4.9715, 16}},
        {86400 + clock(0, 0, 46), {5.002, -17}}}},
      {"ValtabComma",
       "PACSAT     4/19/1992     UTC\r\n \r\n \r\n"
       "Time (UTC),Rx D DISC,+5 Volt Bus\r\n \r\n"
       "13:05:09,0.1221,5.0020\r\n13:06:10,-0.0577,5.0020\r\n",
       TableKind::kValtab,
       Delimiter::kComma,
       "PACSAT",
       {"Rx D DISC", "+5 Volt Bus"},
       {},
       apr19,
       {{clock(13, 5, 9), {0.1221, 5.002}},
        {clock(13, 6, 10), {-0.0577, 5.002}}}},
      {"ValtabTab",
       "PACSAT     4/19/1992     UTC\r\n \r\n \r\n"
       "Time (UTC)\tRx D DISC\tRx C DISC\r\n \r\n"
       "13:05:09\t0.1221\t-0.0052\r\n"
       "13:05:10\t 0.1221 \t-0.0052\t\t\r\n",
       TableKind::kValtab,
       Delimiter::kTab,
       "PACSAT",
       {"Rx D DISC", "Rx C DISC"},
       {},
       apr19,
       {{clock(13, 5, 9), {0.1221, -0.0052}},
        {clock(13, 5, 10), {0.1221, -0.0052}}}},
      // As a spreadsheet saves it again: LF, quoted fields, trailing empty
      // fields, numbers and dates in its own forms, a byte order mark.
      {"SpreadsheetCsvOfOrbtab",
       ",,,\n,,,\n\"PACSAT WOD dump of channels: 0A 13 \",,,\n,,,\n,,,\n"
       "\"Date\",\"Time (UTC)\",\"+5 Volt Bus\",\"+Z Array V\"\n,,,\n"
       "4/19/1992,11:40:00,5.002,0.3069\n"
       "\"04/19/92\",\"11:41:00\",\"5.0325\",\"1.5E+01\",,\n"
       "1992-04-19,9:42:00, 5 ,-0.4\n"
       ",,,\n46 WOD records processed,,,\n",
       TableKind::kOrbtab,
       Delimiter::kComma,
       "PACSAT",
       {"+5 Volt Bus", "+Z Array V"},
       {"0A", "13"},
       0,
       {{at(1992, 4, 19, 11, 40, 0), {5.002, 0.3069}},
        {at(1992, 4, 19, 11, 41, 0), {5.0325, 15}},
        {at(1992, 4, 19, 9, 42, 0), {5, -0.4}}}},
      {"SpreadsheetCsvOfValtab",
       "\xEF\xBB\xBF\"PACSAT     4/19/1992     UTC\",,\r\n,,\r\n,,\r\n"
       "Time (UTC),\"Temp, box\",\"A \"\"B\"\"\",\r\n,,\r\n"
       "13:05:09,1,2,\r\n",
       TableKind::kValtab,
       Delimiter::kComma,
       "PACSAT",
       {"Temp, box", "A \"B\""},
       {},
       apr19,
       {{clock(13, 5, 9), {1, 2}}}},
      // A US spreadsheet's own forms: 12-hour times, month/day/year with
      // four- and two-digit years, ISO dates.
      {"SpreadsheetUsFormsOfOrbtab",
       ",,,\n\"PACSAT WOD dump of channels: 0A 13 \",,,\n"
       "Date,Time (UTC),+5 Volt Bus,+Z Array V\n"
       "4/19/1992,11:40:00 AM,5.002,0.3069\n"
       "04/19/92,12:00:00 PM,5.0325,1\n"
       "4/20/92,12:00:30 AM,1,2\n"
       "1992-04-20,1:05:09 pm,3,4\n"
       "1/1/70,11:59:59PM,5,6\n"
       "19/04/1992,11:40:00 AM,1,2\n"
       "4/19/1992,13:00:00 PM,1,2\n"
       "4/19/1992,0:10:00 AM,1,2\n",
       TableKind::kOrbtab,
       Delimiter::kComma,
       "PACSAT",
       {"+5 Volt Bus", "+Z Array V"},
       {"0A", "13"},
       0,
       {{at(1992, 4, 19, 11, 40, 0), {5.002, 0.3069}},
        {at(1992, 4, 19, 12, 0, 0), {5.0325, 1}},
        {at(1992, 4, 20, 0, 0, 30), {1, 2}},
        {at(1992, 4, 20, 13, 5, 9), {3, 4}},
        {at(1970, 1, 1, 23, 59, 59), {5, 6}}},
       {{9,
         "19/04/1992: a date as day/month/year, which cannot be told from "
         "month/day/year"},
        {10, "not a row of numbers"},
        {11, "not a row of numbers"}}},
      {"SpreadsheetUsFormsOfValtab",
       "\"PACSAT     4/20/1992     UTC\",,\r\n,,\r\n"
       "Time (UTC),A,B\r\n"
       "11:59:59 AM,1,2\r\n12:00:00 PM,2,3\r\n11:50:00 PM,3,4\r\n"
       "12:10:00 AM,4,5\r\n",
       TableKind::kValtab,
       Delimiter::kComma,
       "PACSAT",
       {"A", "B"},
       {},
       apr20,
       {{clock(11, 59, 59), {1, 2}},
        {clock(12, 0, 0), {2, 3}},
        {clock(23, 50, 0), {3, 4}},
        {86400 + clock(0, 10, 0), {4, 5}}}},
      // SATDB's export: the date in the time column, no lines above the
      // titles, quoted titles, empty cells where a frame has no value.
      {"SatdbExportCsv",
       "Time (UTC),+5 Volt Bus,\"Temp, \"\"box\"\"\",C\n"
       "1992-04-19T11:40:00Z,5.0020,0.3069,1\n"
       "1992-04-19T11:41:00Z,,-0.2500,\n"
       "\n"
       "1992-04-19T23:59:59Z,,,\n"
       "1992-04-20T00:00:00Z,4.9,1,2\n"
       "1992-04-20T00:01:00Z,1,2,3,4\n"
       "19/04/1992 11:40:00,1,2,3\n"
       "11:42:00,1,2,3\n"
       "1992-02-30T00:00:00Z,1,2,3\n"
       "1992-04-20T00:02:00Z,1,x,3\n",
       TableKind::kDated,
       Delimiter::kComma,
       "",
       {"+5 Volt Bus", "Temp, \"box\"", "C"},
       {},
       0,
       {{at(1992, 4, 19, 11, 40, 0), {5.002, 0.3069, 1}},
        {at(1992, 4, 19, 11, 41, 0), {kEmpty, -0.25, kEmpty}},
        {at(1992, 4, 19, 23, 59, 59), {kEmpty, kEmpty, kEmpty}},
        {at(1992, 4, 20, 0, 0, 0), {4.9, 1, 2}}},
       {{7, "4 values where the column titles name 3"},
        {8,
         "19/04/1992: a date as day/month/year, which cannot be told from "
         "month/day/year"},
        {9, "not a row of numbers"},
        {10, "not a row of numbers"},
        {11, "not a row of numbers"}}},
      // The same as TSV, a title holding a line end; then as a US
      // spreadsheet saves it again: its date forms, trailing cells.
      {"SatdbExportTsvWithALineEndInATitle",
       "Time (UTC)\t\"two\nlines\"\tB\n"
       "1992-04-19T11:40:00Z\t1\t\n"
       "1992-04-19T11:40:01Z\t\t2\n",
       TableKind::kDated,
       Delimiter::kTab,
       "",
       {"two\nlines", "B"},
       {},
       0,
       {{at(1992, 4, 19, 11, 40, 0), {1, kEmpty}},
        {at(1992, 4, 19, 11, 40, 1), {kEmpty, 2}}}},
      {"SatdbExportSavedBySpreadsheet",
       "\xEF\xBB\xBFTime (UTC),A,B,,\r\n"
       "04/19/1992 11:40:00 AM,1,,,\r\n"
       "\"1992-04-19 11:41:00\",2,3,,\r\n"
       "4/19/92 1:00:00 PM,3\r\n,,,,\r\n",
       TableKind::kDated,
       Delimiter::kComma,
       "",
       {"A", "B"},
       {},
       0,
       {{at(1992, 4, 19, 11, 40, 0), {1, kEmpty}},
        {at(1992, 4, 19, 11, 41, 0), {2, 3}},
        {at(1992, 4, 19, 13, 0, 0), {3, kEmpty}}}},
      // A value too wide for its field of 16 touches the next one; values
      // in other forms than the programs' are read all the same.
      {"SpaceValuesOutOfTheirFields",
       "PACSAT     4/19/1992     UTC\r\n \r\n \r\n"
       "Time (UTC)               A               B               C\r\n \r\n"
       "13:05:09  12345678901234.000012.5000-1234567890123.4567\r\n"
       "13:05:10              1.25           1e+02         -2.5000\r\n",
       TableKind::kValtab,
       Delimiter::kSpace,
       "PACSAT",
       {"A", "B", "C"},
       {},
       apr19,
       {{clock(13, 5, 9), {12345678901234.0, 12.5, -1234567890123.4567}},
        {clock(13, 5, 10), {1.25, 100, -2.5}}}},
      // CR alone ends a line too; a byte 26 ends the text.
      {"CrLineEndsAndEndOfText",
       "PACSAT     4/19/1992     UTC\r \r \rTime (UTC),A\r \r13:05:09,1\r"
       "13:05:10,2\x1a"
       "13:05:11,3\r",
       TableKind::kValtab,
       Delimiter::kComma,
       "PACSAT",
       {"A"},
       {},
       apr19,
       {{clock(13, 5, 9), {1}}, {clock(13, 5, 10), {2}}}},
      {"RowsThatCannotBeRead",
       "PACSAT     4/19/1992     UTC\r\n \r\n \r\n"
       "Time (UTC),A,B\r\n \r\n"
       "13:05:09,1,2\r\n"
       "13:05:10,one,2\r\n"
       "13:05:11,1\r\n"
       "13:05:12,1,,3\r\n"
       "25:00:00,1,2\r\n"
       "13:05:13,1,2,3\r\n"
       "13:05:14,1,nan\r\n"
       "13:05:15,1,1e300\r\n"
       "13:05:16,3,4\r\n",
       TableKind::kValtab,
       Delimiter::kComma,
       "PACSAT",
       {"A", "B"},
       {},
       apr19,
       {{clock(13, 5, 9), {1, 2}}, {clock(13, 5, 16), {3, 4}}},
       {{7, "not a row of numbers"},
        {8, "1 value where the column titles name 2"},
        {9, "not a row of numbers"},
        {10, "not a row of numbers"},
        {11, "3 values where the column titles name 2"},
        {12, "not a row of numbers"},
        {13, "not a row of numbers"}}},
      {"SpaceRowsThatCannotBeRead",
       "PACSAT     4/19/1992     UTC\r\n \r\n \r\n"
       "Time (UTC)               A\r\n \r\n"
       "13:05:09            1.0000\r\n"
       "13:05:10            1.0000          2.0000\r\n"
       "13:05:11            1.00x0\r\n"
       "13:05:12\r\n"
       "13:05:13            1.2.3\r\n",
       TableKind::kValtab,
       Delimiter::kSpace,
       "PACSAT",
       {"A"},
       {},
       apr19,
       {{clock(13, 5, 9), {1}}},
       {{7, "2 values where the column titles name 1"},
        {8, "not a row of numbers"},
        {9, "0 values where the column titles name 1"},
        {10, "not a row of numbers"}}},
  };
}

// Without this gtest would print a parameter as raw bytes; the name is enough to find the case.
void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }

class TableReaderTest : public ::testing::TestWithParam<ReaderCase> {
 protected:
  // gtest builds a new fixture object for each case, so every case has a directory object of its
  // own and can use the same file name.
  test_support::ScopedTempDir dir_;
};

TEST_P(TableReaderTest, ReadsLayoutRowsAndBadRows) {
  const ReaderCase& c = GetParam();
  std::string path = dir_.file("TABLE.TXT");
  test_support::writeFile(path, c.text);
  TableScanner scanner;
  plot::Outcome opened = scanner.open(path);
  // An ASSERT, because the layout and the rows below mean nothing unless the table was opened.
  ASSERT_TRUE(opened.ok()) << opened.message();
  const plot::TableLayout& layout = scanner.layout();
  EXPECT_EQ(layout.kind, c.kind);
  EXPECT_EQ(layout.delimiter, c.delimiter);
  EXPECT_EQ(layout.satellite, c.satellite);
  EXPECT_EQ(layout.titles, c.titles);
  EXPECT_EQ(layout.channel_ids, c.ids);
  // The other kinds carry the date in their rows, and their cases hold a 0 here that is not
  // compared.
  if (c.kind == TableKind::kValtab) {
    EXPECT_EQ(layout.date_day, c.date_day);
  }

  // Two passes read the same rows; only the reporter sees the bad ones.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      // Rewinding has to reset whatever the first pass counted. The case with seven bad rows must
      // show 7 again in badRows(), not 14, and a table over midnight must start again on its first
      // day.
      ASSERT_TRUE(scanner.rewind().ok());
    }
    // Made anew for each pass, like the rows below; otherwise the second pass would add to the
    // first one's results and the comparisons would fail.
    Collector collector;
    std::vector<Read> rows;
    plot::Row row;
    // Bad rows do not end the loop: next() reports them to the collector and goes on to the next
    // row it can read.
    while (scanner.next(&row, &collector)) {
      // The row gives a bare pointer without a length, so the number of titles says how many
      // values to copy.
      std::vector<double> values(row.values, row.values + layout.titles.size());
      // An empty cell arrives as NaN, which is unequal even to itself and would make equal rows
      // compare as different. It becomes kEmpty before the comparison.
      for (double& v : values) v = std::isnan(v) ? kEmpty : v;
      rows.push_back({row.seconds, values});
    }
    // Looked at after the loop, so that a read that broke off with an error is not taken for the
    // end of the table.
    EXPECT_TRUE(scanner.status().ok());
    EXPECT_EQ(rows, c.rows) << "pass " << pass;
    EXPECT_EQ(collector.rows, c.bad);
    EXPECT_EQ(scanner.badRows(), static_cast<int64_t>(c.bad.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, TableReaderTest,
                         ::testing::ValuesIn(readerCases()),
                         [](const auto& param_info) {
                           // gtest accepts only letters, digits and underscores in these names,
                           // and no two may be the same. That binds the name of each new case.
                           return param_info.param.name;
                         });

TEST(TableReader, LineLongerThanTheLimitIsOneBadRow) {
  test_support::ScopedTempDir dir;
  std::string path = dir.file("LONG.CSV");
  test_support::writeFile(
      path, "PACSAT     4/19/1992     UTC\r\nTime (UTC),A\r\n13:05:09,1\r\n" +
                std::string(plot::LineReader::kMaxLine + 10, '7') +
                "\r\n13:05:10,2\r\n");
  TableScanner scanner;
  ASSERT_TRUE(scanner.open(path).ok());
  Collector collector;
  plot::Row row;
  std::vector<int64_t> lines;
  while (scanner.next(&row, &collector)) lines.push_back(row.line_number);
  // The parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(lines, (std::vector<int64_t>{3, 5}));
  EXPECT_EQ(collector.rows,
            (std::vector<BadRow>{{4, "a line of more than 65536 characters"}}));
}

// The reason is the beginning of what must follow the path and the fixed words in the message;
// more text may come after it.
struct NotTableCase {
  const char* name;
  std::string text;
  std::string why;
};

TEST(TableReader, RefusesWhatIsNotSuchATable) {
  const NotTableCase cases[] = {
      {"empty", "", "the file is empty"},
      {"a capture", std::string("\xC0\x00\xA8\x98\x9A\x40\x40\x40\xE0", 9),
       "no column titles"},
      {"text", std::string(30, '\n') + "Time (UTC),A\n",
       "no column titles (\"Date\" and \"Time (UTC)\", or \"Time (UTC)\") in "
       "its first 20 lines"},
      {"FLAGDUMP's table",
       "PACSAT     4/19/1992     UTC\r\n \r\n \r\n"
       "Time (UTC)              Status Byte Data(hex)\r\n \r\n"
       "13:05:31  05 3C 80 01 \r\n",
       "it is a status table of FLAGDUMP, which has no values"},
      {"no date line", "Time (UTC),A\r\n13:05:09,1\r\n",
       "no date line (satellite, M/D/YYYY, UTC) above its column titles"},
      {"no channels", "PACSAT     4/19/1992     UTC\r\nTime (UTC)\r\n",
       "it has no channel columns"},
  };
  test_support::ScopedTempDir dir;
  for (const NotTableCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file("X.TXT");
    test_support::writeFile(path, c.text);
    // A new scanner for each case, so no layout or error is carried over from the case before,
    // although the path is the same.
    TableScanner scanner;
    plot::Outcome outcome = scanner.open(path);
    EXPECT_EQ(outcome.exitCode(), plot::kExitNotTable);
    // rfind with position 0 finds the text only at the very start, so this is a test for a prefix.
    EXPECT_EQ(outcome.message().rfind(
                  path + ": not a table of ORBTAB or VALTAB: " + c.why, 0),
              0u)
        << outcome.message();
  }
}

}  // namespace
