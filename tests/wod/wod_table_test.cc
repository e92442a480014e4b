/*
 * Checks the text of the WOD table from its parts up to the whole file: channel titles, heading,
 * channel line, date and time, rows of values, and at last a table written to disk. The title and
 * heading tests share one coefficient table, built as text and parsed, so they depend on the
 * parser's columns too. The last test takes the full path: records are committed, sorted and
 * written, and the closed file is compared with the expected text byte for byte.
 */
#include "wod/wod_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/calib/coefficients.h"
#include "core/calib/table_text.h"
#include "core/capture/spacecraft_clock.h"
#include "core/files/text_file.h"
#include "tests/support/test_dirs.h"

namespace {

using core::FieldDelimiter;

// A line of a coefficient file: the label in 20 characters, then the three
// terms from (loaded) columns 22, 35 and 47.
std::string coefficientLine(const std::string& label,
                            const std::string& constant,
                            const std::string& linear,
                            const std::string& quadratic) {
  // resize cuts as well as fills, so a text longer than its field loses its end and the fields
  // after it keep their columns.
  auto pad = [](std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
  };
  return pad(label, 20) + pad(constant, 12) + " " + pad(linear, 12) +
         pad(quadratic, 12) + "Units\r\n";
}

// Gives 17 lines, 0 to 16. Adding or removing one moves the first unknown ID, which the title test
// expects at 17.
core::CoefficientTable coefficients() {
  return core::parseCoefficientText(
      coefficientLine("0:  Rx Temp", "+101.05", "-0.6051", "0.000") +
      "1:  Bat:1 V\r\n" +                      // no terms, short label
      "2:\r\n" +                               // blank from the 5th character
      "3:  ABCDEFGHIJKLMNOPQRSTUV  1.5\r\n" +  // label runs into the terms
      "4:\r\n5:\r\n6:\r\n7:\r\n8:\r\n9:\r\n10:\r\n11:\r\n12:\r\n13:\r\n14:"
      "\r\n15:\r\n" +
      // From line 16 on no blank is put in front, so the label takes 21.
      "16:ABC:DEF" + std::string(11, ' ') + "+1.5\r\n");
}

// right_aligned keeps the first four characters and moves the blanks at the end in front of the
// rest: "16ABCDEF" with 12 blanks becomes "16AB", 12 blanks, "CDEF". short_title drops the first
// two characters of that and then the leading blanks, which is why "AB" keeps its 12 blanks behind
// it.
TEST(WodTableTest, ChannelTitlesAndTheirForms) {
  struct Case {
    int id;
    std::string title;
    std::string right_aligned;
    std::string short_title;
  };
  // 0x1FF has the low byte 255 but must come out as UNKNOWN, not EDAC: the ID may not be cut to a
  // byte.
  const Case cases[] = {
      {0, " 0  Rx Temp" + std::string(9, ' '),
       " 0  " + std::string(9, ' ') + "Rx Temp", "Rx Temp"},
      {1, " 1  Bat1 V ", " 1   Bat1 V", "Bat1 V"},
      {2, " 2", " 2", ""},
      {3, " 3  ABCDEFGHIJKLMNOP", " 3  ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
      {16, "16ABCDEF" + std::string(12, ' '),
       "16AB" + std::string(12, ' ') + "CDEF",
       "AB" + std::string(12, ' ') + "CDEF"},
      // 17 is the line count: the first ID without a line.
      {17, "             UNKNOWN", "             UNKNOWN", "UNKNOWN"},
      {100, "             UNKNOWN", "             UNKNOWN", "UNKNOWN"},
      {255, "                EDAC", "                EDAC", "EDAC"},
      {0x1FF, "             UNKNOWN", "             UNKNOWN", "UNKNOWN"},
  };
  const core::CoefficientTable table = coefficients();
  for (const Case& c : cases) {
    wod::ChannelColumn column = wod::channelColumn(table, c.id);
    EXPECT_EQ(column.title, c.title) << c.id;
    EXPECT_EQ(column.right_aligned, c.right_aligned) << c.id;
    EXPECT_EQ(column.short_title, c.short_title) << c.id;
  }
  // Without a line the raw sample is the value.
  wod::ChannelColumn edac = wod::channelColumn(table, 255);
  EXPECT_EQ(core::fixedPoint4(core::engineeringValue(edac.terms, 7)), "7.0000");
  // 101.05 - 0.6051 * 100 = 40.54, which holds only if the constant and the linear term were both
  // read from the right columns.
  wod::ChannelColumn temp = wod::channelColumn(table, 0);
  EXPECT_EQ(core::fixedPoint4(core::engineeringValue(temp.terms, 100)),
            "40.5400");
}

// With blanks, 22 characters of date and time are followed by each right_aligned title from its
// fifth character on. Rx Temp and EDAC fill 16 characters, as a value does, while the short line
// of channel 1 gives only 7. Comma and tab take the short titles, without fill.
TEST(WodTableTest, HeadingForEachDelimiter) {
  const core::CoefficientTable table = coefficients();
  std::vector<wod::ChannelColumn> columns;
  for (int id : {0, 1, 255}) columns.push_back(wod::channelColumn(table, id));
  EXPECT_EQ(wod::headingLine(FieldDelimiter::kSpace, columns),
            "Date        Time (UTC)" + std::string(9, ' ') + "Rx Temp" +
                " Bat1 V" + std::string(12, ' ') + "EDAC");
  EXPECT_EQ(wod::headingLine(FieldDelimiter::kComma, columns),
            "Date,Time (UTC),Rx Temp,Bat1 V,EDAC");
  EXPECT_EQ(wod::headingLine(FieldDelimiter::kTab, columns),
            "Date\tTime (UTC)\tRx Temp\tBat1 V\tEDAC");
}

// The first four characters do not count. The expected IDs fit one field of two characters and
// then fields of three: " 3", "1FF", "FFF" in the second text. IDs are written with at least two
// digits and a blank after each, also the last.
TEST(WodTableTest, ChannelIdLine) {
  wod::WodChannelList list;
  ASSERT_TRUE(wod::parseWodChannelText("abcd0C 1F FF\r", &list));
  EXPECT_EQ(wod::channelIdLine("PACSAT", list),
            "PACSAT WOD dump of channels: 0C 1F FF ");
  ASSERT_TRUE(wod::parseWodChannelText("abcd 31FFFFF\r", &list));
  EXPECT_EQ(wod::channelIdLine("LUSAT", list),
            "LUSAT WOD dump of channels: 03 1FF FFF ");
}

// Seconds count from the start of 1970 and may be negative. -1 belongs to the day before, so the
// split into days must round down: day -1, second 86399.
TEST(WodTableTest, DateTimeText) {
  const struct {
    int32_t seconds;
    const char* text;
  } kCases[] = {
      {0, "01/01/70    00:00:00"},
      {694224000, "01/01/92    00:00:00"},
      {699321600, "02/29/92    00:00:00"},
      {725846399, "12/31/92    23:59:59"},
      {951782400, "02/29/00    00:00:00"},
      {978307200, "01/01/01    00:00:00"},
      {978307200 + 86400 * 40, "02/10/01    00:00:00"},
      {2147483647, "01/19/38    03:14:07"},
      {-1, "12/31/69    23:59:59"},
  };
  for (const auto& c : kCases) {
    char text[wod::kDateTimeLength];
    wod::DateTimeTexts().format(c.seconds, text);
    // The string is built by length, so no terminating zero is needed, and each of the
    // kDateTimeLength characters must have been filled.
    EXPECT_EQ(std::string(text, sizeof text), c.text) << c.seconds;
  }
}

TEST(WodTableTest, DateTimeTextOfRecordAfterRecord) {
  // Made for times in order, the date part once a day: every text must be
  // the one a fresh start gives, across midnights, month and year ends.
  std::mt19937 random(7);
  std::vector<int32_t> times;
  // Each start opens a window of four days. The first runs from 1969-12-29 into 1970, the third
  // from 1991-12-30 into 1992, the fourth from 1992-12-31 into 1993, the last from 2000-01-30 into
  // February.
  for (int32_t day_start : {-86400 * 3, 0, 694224000 - 86400 * 2,
                            725846400 - 86400, 951782400 - 86400 * 30}) {
    for (int i = 0; i < 400; ++i) {
      times.push_back(day_start + static_cast<int32_t>(random() % (86400 * 4)));
    }
  }
  // The draws are in no order and the first two windows overlap, so all 2000 times are sorted
  // together.
  std::sort(times.begin(), times.end());
  // This one object lives through the whole loop and can carry a date over from the time before;
  // the temporary in the loop has nothing to carry over.
  wod::DateTimeTexts in_order;
  for (int32_t t : times) {
    char text[wod::kDateTimeLength];
    char fresh[wod::kDateTimeLength];
    in_order.format(t, text);
    wod::DateTimeTexts().format(t, fresh);
    ASSERT_EQ(std::string(text, sizeof text), std::string(fresh, sizeof fresh))
        << t;
  }
}

TEST(WodTableTest, RowsForEachDelimiter) {
  char text[wod::kDateTimeLength];
  wod::DateTimeTexts().format(699364800, text);  // 1992-02-29 12:00
  // Reading 0 and 1 of two columns; a value of more than 30 characters
  // takes the room it needs.
  core::ReadingValues first{};
  core::ReadingValues second{};
  // 0.03125 is exact in binary, so four decimals make a true tie. The rows expect 0.0313 and
  // -0.0313, away from zero, where ties to even would give 0.0312.
  first[0] = 0.03125;
  first[1] = 12.5;
  second[0] = -1234567890123.5;
  second[1] = -0.03125;
  // The double nearest to 1e30 is 1000000000000000019884624838656, and every digit is expected, 36
  // characters with the decimals.
  second[2] = 1e30;
  // Three records of two samples lie one after the other, so offset 4 gives the samples 1 and 2.
  // Each column looks up its own values: first[1] is 12.5 and second[2] is 1e30.
  const uint8_t samples[] = {0, 0, 1, 1, 1, 2};
  auto row = [&](FieldDelimiter d, const uint8_t* of) {
    const core::ValueSlots columns[] = {core::ValueSlots(d, first),
                                        core::ValueSlots(d, second)};
    char out[200];
    // putRow runs before the string is constructed, so out is filled when it is copied; the result
    // of putRow is the length.
    return std::string(out, wod::putRow(d, text, columns, of, 2, out));
  };
  // A value is right-aligned in 16 characters, here 10 blanks and 6 characters. The second value
  // needs 19 and makes the row longer instead of being cut.
  EXPECT_EQ(row(FieldDelimiter::kSpace, samples),
            "02/29/92    12:00:00  " + std::string(10, ' ') + "0.0313" +
                "-1234567890123.5000");
  EXPECT_EQ(row(FieldDelimiter::kSpace, samples + 4),
            "02/29/92    12:00:00  " + std::string(9, ' ') + "12.5000" +
                "1000000000000000019884624838656.0000");

  for (FieldDelimiter d : {FieldDelimiter::kComma, FieldDelimiter::kTab}) {
    const char sep = core::delimiterChar(d);
    EXPECT_EQ(row(d, samples + 2), std::string("02/29/92") + sep + "12:00:00" +
                                       sep + "12.5000" + sep + "-0.0313");
  }
}

// The duplicate counts follow from the tie order: the first record of each
// second in sorted order is the one written.
TEST(WodTableTest, DuplicateCountsAndTheRecordKept) {
  struct Case {
    std::vector<int32_t> times;  // of R1, R2, ...; R k has the sample k
    std::vector<std::string> rows;
    int written;
  };
  const int32_t t = 699364800;
  // The times t + 5, t + 5, t + 5, t + 3 sort to R4, R3, R1, R2. R4 and R3 are written, R1 and R2
  // are duplicates: 4 processed, 2 written, 2 duplicates.
  const Case cases[] = {
      {{}, {}, 0},
      {{t, t}, {"02/29/92,12:00:00,1.0000"}, 1},
      {{t, t, t}, {"02/29/92,12:00:00,3.0000"}, 1},
      {{t + 5, t + 5, t + 5, t + 3},
       {"02/29/92,12:00:03,4.0000", "02/29/92,12:00:05,3.0000"},
       2},
      {{t + 1, t, t + 1},
       {"02/29/92,12:00:00,2.0000", "02/29/92,12:00:01,1.0000"},
       2},
  };
  test_support::ScopedTempDir dir;
  int file_number = 0;
  for (const Case& c : cases) {
    wod::WodRecordTable table;
    for (size_t r = 1; r <= c.times.size(); ++r) {
      wod::WodRecord& record = table.nextFree();
      record.time = c.times[r - 1];
      record.samples[0] = static_cast<uint8_t>(r);
      table.commit();
    }
    wod::sortWodRecords(table);
    wod::WodChannelList list;
    ASSERT_TRUE(wod::parseWodChannelText("abcdFF\r", &list));
    // Channel 255 has no coefficient line, so the raw sample is the value and 3.0000 in a row
    // means that R3 was kept.
    std::vector<wod::ChannelColumn> columns = {
        wod::channelColumn(core::CoefficientTable(), 255)};
    const std::string path = dir.file("T" + std::to_string(file_number++));
    core::TextWriter output;
    ASSERT_TRUE(output.createNew(path).ok());
    wod::WodTableCounts counts;
    ASSERT_TRUE(wod::writeWodTable(output, FieldDelimiter::kComma, "PACSAT",
                                   list, columns, table, &counts)
                    .ok());
    ASSERT_TRUE(output.close().ok());
    EXPECT_EQ(counts.processed, c.times.size());
    EXPECT_EQ(counts.written, static_cast<uint64_t>(c.written));
    EXPECT_EQ(counts.duplicates, c.times.size() - c.written);
    // The spacer lines hold one blank, except the one after the heading, which is empty. Without
    // records the heading and the three counts are still expected.
    std::string expected =
        " \r\n \r\nPACSAT WOD dump of channels: FF \r\n \r\n \r\n"
        "Date,Time (UTC),EDAC\r\n\r\n";
    for (const std::string& row : c.rows) expected += row + "\r\n";
    expected += " \r\n" + std::to_string(c.times.size()) +
                " WOD records processed\r\n" + " \r\n" +
                std::to_string(c.written) + " WOD records written to disk\r\n" +
                " \r\n" + std::to_string(c.times.size() - c.written) +
                " Duplicate WOD records encountered\r\n";
    EXPECT_EQ(test_support::readFile(path), expected) << c.times.size();
  }
}

}  // namespace
