// ORBTAB as the built program: piped input, a scratch directory, files
// compared byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/log_texts.h"
#include "tests/support/test_dirs.h"
#include "tools/capture_builder.h"

namespace {

using capture_builder::Address;
using capture_builder::byteString;
using capture_builder::CaptureBuilder;
using capture_builder::utcSeconds;
using capture_builder::wodInfo;
using test_support::readFile;
using test_support::RunResult;
using test_support::ScopedTempDir;

using test_support::kCommonLogHeader;

// Expected for a capture without a usable channel list as well as for one with a list but no WOD
// records. It is compared with the end of the output, bell included.
const char kNoWodScreen[] =
    "\aWOD Channel IDs NOT found.  WOD Channel ID frame missing or\n"
    "no WOD data in this file.  Program Terminated\n";

const char kNoCoefficientsScreen[] =
    "\aCould not find the file with the decoding equation coeficients!\n"
    "\n"
    "\aProgram Aborted!\n";

// Cuts as well as fills: text longer than n loses its tail, so a long label cannot push the terms
// behind it out of their columns.
std::string pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// Label in 20 characters, then the terms that land on loaded columns 22,
// 35 and 47.
std::string coefficientLine(const std::string& label,
                            const std::string& constant,
                            const std::string& linear,
                            const std::string& quadratic) {
  // The constant starts at offset 20, the linear term at 33 behind one blank, and the quadratic
  // term at 45 with only the padding to separate it.
  return pad(label, 20) + pad(constant, 12) + " " + pad(linear, 12) +
         pad(quadratic, 12) + "Units\r\n";
}

// Channel 0 is linear with a step that lands on the rounding halves,
// channel 1 quadratic, channel 2 has a line without terms (values 0);
// channel 3 has no line and 255 is EDAC (raw samples).
std::string coefficientFile() {
  // Sample 255 on channel 1 gives -10 + 127.5 + 65.025 = 182.5250. The second colon in that
  // channel's label does not reach the table, whose heading reads "Temp C".
  return coefficientLine("0:  Bat V", "+0.5", "+0.03125", "0") +
         "\r\n   \r\n" +  // blank lines do not count
         coefficientLine("1:  Temp: C", "-10", "+0.5", "+0.001") +
         "2:  Short\r\n";
}

// With destination and source this makes 34 addresses of 7 bytes, 238 in all and 240 with control
// and PID. Only 14 bytes remain before the 254-byte limit, so a frame overflows inside its body.
std::vector<Address> relays() {
  return std::vector<Address>(32, Address{"RELAY", 1});
}

// The capture holds these times out of order, the latest first and the earliest last, so the table
// comes out right only if the records are sorted.
const int32_t kEarly = utcSeconds(1992, 4, 19, 10, 40, 0);
const int32_t kMiddle = utcSeconds(1992, 4, 19, 11, 40, 0);
const int32_t kLate = utcSeconds(1992, 4, 19, 11, 41, 0);

// Samples of the channels 00 01 02 03 FF.
std::string samples(int a, int b, int c, int d, int e) {
  return byteString({a, b, c, d, e});
}

std::string sampleCapture() {
  CaptureBuilder capture;
  // The order of the frames matters. The overflowing WOD frame has room for its first record of 4
  // + 5 bytes (240 + 9 = 249), while the second would end at 258 and is dropped. The samples 0xC0
  // and 0xDB are bytes that must be escaped within a frame.
  capture.raw("noise\xC0")
      .illegalCallSign("WOD", "PACSAT", "xxxx")  // ahead of the list: met twice
      .tlm("PACSAT", kEarly, {{0, 1}})
      .wod("PACSAT", {{kLate, samples(3, 0, 3, 8, 0xC0)},
                      {kMiddle, samples(1, 100, 2, 7, 214)}})
      // A list that overflows is passed over; the next one is taken.
      .frame("WODCH", 0, "PACSAT", 11, relays(),
             "abcd" + std::string(20, '1') + "\r")
      .wodch("PACSAT", {0x00, 0x01, 0x02, 0x03, 0xFF})
      // Overflows in its second record; the first, a repeat, stays.
      .frame("WOD", 0, "PACSAT", 11, relays(),
             wodInfo({{kLate, samples(9, 9, 9, 9, 9)},
                      {kLate + 60, samples(1, 1, 1, 1, 1)}}))
      .wodch("PACSAT", {0x01})  // later lists are not read
      .wod("PACSAT", {{kEarly, samples(0, 255, 1, 0, 0xDB)}});
  return capture.take();
}

// The rows ORBTAB must write for sampleCapture, one per second: the
// time and the five values.
struct Row {
  const char* time;
  std::vector<std::string> values;
};
// Sample 1 on channel 0 is exactly 0.53125 and must print as 0.5313, so halves round away from
// zero; rounding to even would give 0.5312. The 11:41:00 row holds the samples met first, not the
// nines of the later repeat.
const std::vector<Row>& sampleRows() {
  static const std::vector<Row> rows = {
      {"10:40:00", {"0.5000", "182.5250", "0.0000", "0.0000", "219.0000"}},
      {"11:40:00", {"0.5313", "50.0000", "0.0000", "7.0000", "214.0000"}},
      {"11:41:00", {"0.5938", "-10.0000", "0.0000", "8.0000", "192.0000"}},
  };
  return rows;
}

std::string expectedTable(char delimiter) {
  std::string text =
      " \r\n \r\nPACSAT WOD dump of channels: 00 01 02 03 FF \r\n \r\n \r\n";
  if (delimiter == ' ') {
    // Date and time take 22 characters and the headings are right-aligned in 16, except "Short",
    // which follows "Temp C" without padding. The headings after it therefore stand 11 columns
    // left of their values.
    text += "Date        Time (UTC)" + std::string(11, ' ') + "Bat V" +
            std::string(10, ' ') + "Temp C" + "Short" + std::string(9, ' ') +
            "UNKNOWN" + std::string(12, ' ') + "EDAC";
  } else {
    const std::string d(1, delimiter);
    text += "Date" + d + "Time (UTC)" + d + "Bat V" + d + "Temp C" + d +
            "Short" + d + "UNKNOWN" + d + "EDAC";
  }
  text += "\r\n\r\n";
  for (const Row& row : sampleRows()) {
    if (delimiter == ' ') {
      text += std::string("04/19/92    ") + row.time + "  ";
      // Values must not exceed 16 characters, or the unsigned subtraction wraps; the longest here
      // has 8.
      for (const std::string& v : row.values)
        text += std::string(16 - v.size(), ' ') + v;
    } else {
      text += std::string("04/19/92") + delimiter + row.time;
      for (const std::string& v : row.values) text += delimiter + v;
    }
    text += "\r\n";
  }
  // Four processed are kLate, kMiddle, the repeated kLate and kEarly. The record lost to the
  // overflow is in none of the counts, and written plus duplicates equals processed.
  text +=
      " \r\n4 WOD records processed\r\n"
      " \r\n3 WOD records written to disk\r\n"
      " \r\n1 Duplicate WOD records encountered\r\n";
  return text;
}

class OrbtabTest : public ::testing::Test {
 protected:
  // The keys are the typed answers, one per line: the input name, then the output name. The
  // program works in the scratch directory, so plain file names suffice.
  RunResult run(const std::vector<std::string>& args, const std::string& keys) {
    return test_support::runProgram(test_support::binaryPath("orbtab"), args,
                                    keys, dir_.path());
  }
  void write(const std::string& name, const std::string& bytes) {
    test_support::writeFile(dir_.file(name), bytes);
  }
  std::string file(const std::string& name) {
    return readFile(dir_.file(name));
  }
  // What a stop leaves: an empty output file and a log without a row.
  void expectStopped(const RunResult& result, const std::string& screen_tail) {
    // A stop still exits with 0, so only the screen and the files tell it from a finished run.
    EXPECT_EQ(result.exit_code, 0) << result.output;
    // Without this check a shorter output would wrap the subtraction below and make substr throw.
    ASSERT_GE(result.output.size(), screen_tail.size());
    EXPECT_EQ(result.output.substr(result.output.size() - screen_tail.size()),
              screen_tail);
    EXPECT_TRUE(test_support::fileExists(dir_.file("wod.txt")));
    EXPECT_EQ(file("wod.txt"), "");
    EXPECT_EQ(file("ORBTAB.LOG"), kCommonLogHeader);
  }
  ScopedTempDir dir_;
};

TEST_F(OrbtabTest, WritesTheTableForEachDelimiter) {
  struct Case {
    std::vector<std::string> args;
    char delimiter;
    const char* line;
  };
  // "/T" followed by "/c" must give tabs, which shows that capitals are accepted and the later
  // switch does not override.
  const Case cases[] = {
      {{}, ' ', "Using space delimited fields."},
      {{"/c"}, ',', "Using Comma Delimited Fields."},
      {{"/T", "/c"}, '\t', "Using Tab Delimited Fields."},
      {{"/x"},
       ' ',
       "Invalid Command Line prompt.  /c or /t only.  Using default setting"},
  };
  for (const Case& c : cases) {
    // Each case needs its own directory: a second run in the same one would find wod.txt taken and
    // add another row to the log.
    ScopedTempDir dir;
    test_support::writeFile(dir.file("PA920419.RAW"), sampleCapture());
    test_support::writeFile(dir.file("paccoef"),
                            coefficientFile());  // found case-blind
    RunResult result =
        test_support::runProgram(test_support::binaryPath("orbtab"), c.args,
                                 "pa920419.raw\nwod.txt\n", dir.path());
    ASSERT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(readFile(dir.file("wod.txt")), expectedTable(c.delimiter))
        << c.line;
    // The damaged frame ahead of the list counts once; both overflows count.
    EXPECT_EQ(readFile(dir.file("ORBTAB.LOG")),
              std::string(kCommonLogHeader) +
                  "PA920419.RAW        0        2        1\r\n");
    EXPECT_NE(result.output.find("ORBTAB      Version 1.4"), std::string::npos);
    EXPECT_NE(
        result.output.find(std::string(c.line) + "\n\nInput File Name:   "),
        std::string::npos);
    EXPECT_NE(result.output.find(
                  "File: PA920419.RAW - Illegal Call Sign Error Logged"),
              std::string::npos);
    EXPECT_NE(result.output.find(
                  "File: PA920419.RAW - Frame Length Overflow Error Logged"),
              std::string::npos);
    // Both stop screens ring the bell, so its absence shows that neither was printed.
    EXPECT_EQ(result.output.find("NOT found"), std::string::npos);
    EXPECT_EQ(result.output.find('\a'), std::string::npos);
  }
}

TEST_F(OrbtabTest, SecondRunAppendsItsRowAndRefusesAnExistingOutput) {
  write("PA920419.RAW", sampleCapture());
  write("PACCOEF", coefficientFile());
  ASSERT_EQ(run({"/c"}, "PA920419.RAW\nwod.txt\n").exit_code, 0);
  // WOD.TXT must be refused although the file on disk is wod.txt; the third line answers the
  // repeated prompt.
  RunResult again = run({"/c"}, "PA920419.RAW\nWOD.TXT\nwod2.txt\n");
  ASSERT_EQ(again.exit_code, 0) << again.output;
  EXPECT_NE(again.output.find("WOD.TXT already exists!  Try again"),
            std::string::npos);
  EXPECT_EQ(file("wod2.txt"), expectedTable(','));
  EXPECT_EQ(file("ORBTAB.LOG"),
            std::string(kCommonLogHeader) +
                "PA920419.RAW        0        2        1\r\n"
                "PA920419.RAW        0        2        1\r\n");
}

TEST_F(OrbtabTest, NoChannelListStops) {
  CaptureBuilder capture;
  // WOD records and coefficients are both present, leaving the unusable list as the only reason to
  // stop.
  capture.tlm("PACSAT", kEarly, {{0, 1}})
      .wod("PACSAT", {{kEarly, samples(1, 2, 3, 4, 5)}})
      .frame("WODCH", 0, "PACSAT", 11, "abcd0C 1F \r");  // unusable
  write("PA920419.RAW", capture.bytes());
  write("PACCOEF", coefficientFile());
  expectStopped(run({"/c"}, "PA920419.RAW\nwod.txt\n"), kNoWodScreen);
}

TEST_F(OrbtabTest, ChannelListWithoutWodStopsAlike) {
  CaptureBuilder capture;
  capture.wodch("PACSAT", {0x0C}).tlm("PACSAT", kEarly, {{0, 1}});
  write("PA920419.RAW", capture.bytes());
  write("PACCOEF", coefficientFile());
  expectStopped(run({}, "PA920419.RAW\nwod.txt\n"), kNoWodScreen);
}

TEST_F(OrbtabTest, MissingCoefficientFileStops) {
  CaptureBuilder capture(1);
  // The list and the record are sound, so the run gets as far as looking for the satellite's
  // coefficients.
  capture.wodch("DOVE", {0x0C}).wod("DOVE", {{kEarly, "a"}});
  write("DO920421.RAW", capture.bytes());
  write("PACCOEF", coefficientFile());  // not DOVE's
  expectStopped(run({"/t"}, "DO920421.RAW\nwod.txt\n"), kNoCoefficientsScreen);
}

TEST_F(OrbtabTest, KeepsEveryRecordOfALargeCapture) {
  capture_builder::WodOptions options;
  options.records = 11000;  // more than the 10,900 of the original table
  options.channels = 2;
  options.seed = 3;
  capture_builder::CaptureCounts counts;
  write("BIG.RAW", capture_builder::wodCapture(options, &counts));
  write("PACCOEF", coefficientFile());
  RunResult result = run({"/c"}, "BIG.RAW\nwod.txt\n");
  ASSERT_EQ(result.exit_code, 0) << result.output;
  const std::string table = file("wod.txt");
  // Each repeated time costs one row, because only the first record of a time is written.
  const uint64_t written = counts.wod_records - counts.wod_repeated_times;
  EXPECT_NE(table.find("\r\n11000 WOD records processed\r\n \r\n" +
                       std::to_string(written) +
                       " WOD records written to disk\r\n \r\n" +
                       std::to_string(counts.wod_repeated_times) +
                       " Duplicate WOD records encountered\r\n"),
            std::string::npos);
  // Rows in strictly rising time order (all of one year, so as text).
  std::vector<std::string> rows;
  // The blank lines above the title hold a space, so the first bare pair of line ends is the one
  // after the headings.
  size_t at = table.find("\r\n\r\n") + 4;
  while (table.compare(at, 2, " \r") != 0) {
    size_t end = table.find("\r\n", at);
    // Date, comma and time take 8 + 1 + 8 = 17 characters.
    rows.push_back(table.substr(at, 17));
    at = end + 2;
  }
  ASSERT_EQ(rows.size(), written);
  // Strictly less, so a duplicate time left in the table fails as well as a wrong order.
  for (size_t i = 1; i < rows.size(); ++i) ASSERT_LT(rows[i - 1], rows[i]) << i;
}

}  // namespace
