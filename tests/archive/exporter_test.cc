/*
 * Checks exports from two sides. The ProgramsAgreeTest cases run the table programs and the
 * archive on the same captures and compare the tables line by line, so the programs' own output is
 * the standard. The ExportFormTest cases build one small archive with known values and compare the
 * whole text of each export, covering formats, channel choice, time ranges and coefficient sets.
 * Both work in a scratch directory that the fixture holds, and what lies in that directory when an
 * archive is made decides what goes into it.
 */
#include "archive/exporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archive/coefficient_sets.h"
#include "archive/file_frames.h"
#include "archive/importer.h"
#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "tests/archive/archive_support.h"
#include "tests/support/test_dirs.h"
#include "tools/capture_builder.h"
#include "wod/wod_frames.h"

namespace {

using archive::ExportFormat;
using archive::ExportRequest;
using archive::Kind;
using archive_test::exportText;
using archive_test::importAll;
using archive_test::openArchive;
using capture_builder::CaptureBuilder;
using capture_builder::utcSeconds;

// Empty lines in the middle are kept, since the comparisons below find titles and rows by their
// line index. A line end at the very end of the text adds no entry.
std::vector<std::string> lines(const std::string& text, char end = '\n') {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line, end)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// Splits at every comma and takes no account of quotes, so it suits only tables whose titles hold
// no comma.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ',')) out.push_back(field);
  // getline gives nothing after a final comma: "a,b," would come out as two fields, and the empty
  // third one is added here so that the column counts hold.
  if (!line.empty() && line.back() == ',') out.push_back("");
  return out;
}

// Runs a table program and an import over the same scratch directory, so that both work from the
// same capture and coefficient files.
class ProgramsAgreeTest : public ::testing::Test {
 protected:
  // Copies an example capture and the coefficient files into the scratch
  // directory.
  void useExample(const std::string& capture) {
    for (const char* name : {"PACCOEF", "LUCOEF", "WEBCOEF", "DOVE"}) {
      test_support::writeFile(dir_.file(name), test_support::readExample(name));
    }
    test_support::writeFile(dir_.file(capture),
                            test_support::readExample(capture));
  }
  std::string runTable(const std::string& program, const std::string& input,
                       const std::string& keys) {
    const std::string out = program + ".OUT";
    // Without this, a program that wrote nothing could pass on the table of an earlier case as its
    // own.
    std::remove(dir_.file(out).c_str());
    // The program's questions are answered from its input: the capture, the table's name, then
    // whatever further keys the caller gives.
    const test_support::RunResult result =
        test_support::runProgram(test_support::binaryPath(program), {"/c"},
                                 input + "\n" + out + "\n" + keys, dir_.path());
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return test_support::readFile(dir_.file(out));
  }
  // The archive of the directory: its captures and coefficient files.
  std::string archiveOf(const std::string& capture) {
    const std::string db = dir_.file("satdb.sqlite");
    // Each case starts from an empty archive; otherwise frames of the case before would appear in
    // the export.
    std::remove(db.c_str());
    // Imports the whole directory, coefficient files included. A capture that must not count has
    // to be removed by the test beforehand.
    importAll(db, {dir_.path()});
    (void)capture;
    return db;
  }
  test_support::ScopedTempDir dir_;
};

// VALTAB's rows as "hh:mm:ss" -> values; export rows by their time of day.
void expectTlmAgrees(const std::string& valtab, const std::string& exported) {
  const std::vector<std::string> table = lines(valtab);
  const std::vector<std::string> rows = lines(exported);
  ASSERT_GE(table.size(), 5u);
  ASSERT_GE(rows.size(), 1u);
  // The titles: the export's are VALTAB's, channel for channel.
  const std::vector<std::string> titles = fields(table[3]);
  const std::vector<std::string> heads = fields(rows[0]);
  // The export may have fewer columns than VALTAB, but those it has must stand in the same places
  // from the left.
  ASSERT_LE(heads.size(), titles.size());
  for (size_t k = 0; k < heads.size(); ++k) {
    EXPECT_EQ(heads[k], titles[k]) << "column " << k;
  }
  // The key is a time of day without a date, so frames of different days, or frames received
  // twice, can share one; a multimap keeps all of them as candidates.
  std::multimap<std::string, std::vector<std::string>> valtab_rows;
  for (size_t i = 5; i < table.size(); ++i) {
    std::vector<std::string> f = fields(table[i]);
    const std::string time = f[0];
    valtab_rows.emplace(time, std::move(f));
  }
  size_t compared = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> f = fields(rows[i]);
    ASSERT_EQ(f.size(), heads.size()) << rows[i];
    // Characters 11 to 18 of 1992-04-19T11:40:00Z are 11:40:00, the form in which VALTAB gives the
    // time.
    const std::string time = f[0].substr(11, 8);
    const auto range = valtab_rows.equal_range(time);
    bool matched = false;
    for (auto it = range.first; it != range.second && !matched; ++it) {
      bool all = true;
      for (size_t k = 1; k < f.size(); ++k) {
        // An empty export cell is passed over whatever VALTAB shows there; only values the archive
        // does give must be equal. One agreeing row among the candidates is enough.
        if (!f[k].empty() && f[k] != it->second[k]) all = false;
      }
      matched = all;
    }
    EXPECT_TRUE(matched) << "no VALTAB row like " << rows[i];
    ++compared;
  }
  // An export with nothing but its title line would otherwise pass without a single comparison.
  EXPECT_GT(compared, 0u);
}

TEST_F(ProgramsAgreeTest, TlmValuesAreValtabsOnTheExamples) {
  const struct {
    const char* capture;
    const char* satellite;
  } cases[] = {{"PA920419.RAW", "PACSAT"},
               {"LU920420.RAW", "LUSAT"},
               {"WE920422.RAW", "WEBER"},
               {"DO920421.RAW", "DOVE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capture);
    useExample(c.capture);
    const std::string valtab = runTable("valtab", c.capture, "1");
    auto store =
        openArchive(archiveOf(c.capture), archive::OpenMode::kReadOnly);
    ExportRequest request;
    request.satellite = c.satellite;
    expectTlmAgrees(valtab, exportText(*store, request, dir_.file("x.csv")));
    // The next case imports the whole directory again, so this capture must be gone by then. The
    // coefficient files may stay, as useExample writes them anew.
    std::remove(dir_.file(c.capture).c_str());
  }
}

TEST_F(ProgramsAgreeTest, TlmValuesAreValtabsOnGeneratedCaptures) {
  for (uint64_t seed : {3u, 11u}) {
    SCOPED_TRACE(seed);
    // Called for the coefficient files alone. The example capture is deleted again at once, so
    // that MIXED.RAW is the only capture imported.
    useExample("PA920419.RAW");
    std::remove(dir_.file("PA920419.RAW").c_str());
    test_support::writeFile(dir_.file("MIXED.RAW"),
                            capture_builder::mixedCapture(seed, 200000));
    const std::string valtab = runTable("valtab", "MIXED.RAW", "1");
    auto store =
        openArchive(archiveOf("MIXED.RAW"), archive::OpenMode::kReadOnly);
    ExportRequest request;
    request.satellite = "PACSAT";
    expectTlmAgrees(valtab, exportText(*store, request, dir_.file("x.csv")));
  }
}

// The times of WOD records that repeat within the capture: there ORBTAB
// keeps the first in its sort order and the archive the first received.
std::set<int32_t> repeatedWodTimes(const std::string& capture) {
  core::CaptureStream stream(core::kShortHeaderCapacity);
  core::CountingReporter reporter;
  wod::WodChannelList list;
  stream.open(archive::viewSource(capture));
  bool found = false;
  // The first walk looks only for a channel list and stops as soon as one has been read, since the
  // records cannot be taken apart without it.
  core::walkFrames(
      stream, reporter, core::FrameKind::kWodChannels,
      [&](core::CaptureStream& s) {
        found = wod::readWodChannelList(s, reporter, &list) ==
                wod::ChannelListResult::kRead;
      },
      [&] { return found; });
  stream.close();
  std::set<int32_t> seen, repeated;
  // With no list there are no records to compare, hence no repeated times either.
  if (!found) return repeated;
  wod::WodRecordTable table;
  std::string satellite;
  // Opened again to start from the first byte, so that records standing before the channel list
  // are read too.
  stream.open(archive::viewSource(capture));
  core::walkAllFrames(stream, reporter, core::FrameKind::kWodRecords,
                      [&](core::CaptureStream& s) {
                        wod::readWodRecords(s, reporter, list, table,
                                            &satellite);
                      });
  // The table's rows are numbered from 1 up to and including count().
  for (size_t r = 1; r <= table.count(); ++r) {
    // insert reports false for a time already seen: the times 100, 160, 100 leave only 100 in the
    // result.
    if (!seen.insert(table.time(r)).second) repeated.insert(table.time(r));
  }
  return repeated;
}

void expectWodAgrees(const std::string& orbtab, const std::string& exported,
                     const std::set<int32_t>& repeated) {
  const std::vector<std::string> table = lines(orbtab);
  const std::vector<std::string> rows = lines(exported);
  ASSERT_GE(table.size(), 7u);
  // "Date,Time (UTC),titles..." against "Time (UTC),titles...".
  const std::vector<std::string> titles = fields(table[5]);
  const std::vector<std::string> heads = fields(rows[0]);
  // ORBTAB gives the date a column of its own, so column k of the export is column k + 1 there.
  ASSERT_EQ(titles.size(), heads.size() + 1);
  for (size_t k = 1; k < heads.size(); ++k) EXPECT_EQ(heads[k], titles[k + 1]);
  std::vector<std::string> orbtab_rows;
  // A line holding a single blank closes the records; what follows it is not part of the
  // comparison.
  for (size_t i = 7; i < table.size() && table[i] != " "; ++i) {
    orbtab_rows.push_back(table[i]);
  }
  // Stricter than the telemetry check: both sides must have the same number of records, in the
  // same order, as they are then paired by index.
  ASSERT_EQ(orbtab_rows.size(), rows.size() - 1);
  for (size_t i = 1; i < rows.size(); ++i) {
    // 1992-04-19T11:40:00Z as 04/19/92,11:40:00.
    const std::string& t = rows[i];
    const std::string time = t.substr(5, 2) + "/" + t.substr(8, 2) + "/" +
                             t.substr(2, 2) + "," + t.substr(11, 8);
    // The stamp is 20 characters long, so the rest begins with the comma before the first value:
    // 1992-04-19T11:40:00Z,7 becomes 04/19/92,11:40:00,7.
    const std::string expected = time + t.substr(20);
    const int32_t seconds =
        utcSeconds(std::stoi(t.substr(0, 4)), std::stoi(t.substr(5, 2)),
                   std::stoi(t.substr(8, 2)), std::stoi(t.substr(11, 2)),
                   std::stoi(t.substr(14, 2)), std::stoi(t.substr(17, 2)));
    if (repeated.count(seconds) != 0) {
      // For a repeated time the two sides may rightly keep different records, so only the first 17
      // characters, date and time, are compared.
      EXPECT_EQ(orbtab_rows[i - 1].substr(0, 17), time);
    } else {
      EXPECT_EQ(orbtab_rows[i - 1], expected);
    }
  }
}

TEST_F(ProgramsAgreeTest, WodValuesAreOrbtabsOnExamplesAndGeneratedCaptures) {
  const struct {
    const char* capture;
    const char* satellite;
    // The contents are held beside the name because they are needed twice: written as a file for
    // the programs, and read from memory by repeatedWodTimes.
    std::string bytes;
  } cases[] = {
      {"PA920419.RAW", "PACSAT", test_support::readExample("PA920419.RAW")},
      {"LU920420.RAW", "LUSAT", test_support::readExample("LU920420.RAW")},
      {"WE920422.RAW", "WEBER", test_support::readExample("WE920422.RAW")},
      {"WOD4.RAW", "PACSAT",
       capture_builder::wodCapture(
           {.records = 3000, .channels = 4, .seed = 5})},
      {"WOD6.RAW", "PACSAT",
       capture_builder::wodCapture({.records = 800, .channels = 6, .seed = 9})},
      {"MIXED.RAW", "PACSAT", capture_builder::mixedCapture(7, 150000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capture);
    // Only the coefficient files are wanted here, so the example capture is removed before the
    // case's own is written, possibly under the same name.
    useExample("PA920419.RAW");
    std::remove(dir_.file("PA920419.RAW").c_str());
    test_support::writeFile(dir_.file(c.capture), c.bytes);
    const std::string orbtab = runTable("orbtab", c.capture, "");
    auto store =
        openArchive(archiveOf(c.capture), archive::OpenMode::kReadOnly);
    ExportRequest request;
    request.satellite = c.satellite;
    request.kind = Kind::kWod;
    expectWodAgrees(orbtab, exportText(*store, request, dir_.file("x.csv")),
                    repeatedWodTimes(c.bytes));
    std::remove(dir_.file(c.capture).c_str());
  }
}

// A coefficient line of one of the first 16 channels: label, then the
// constant, linear and quadratic terms in their columns.
std::string line(std::string label, std::string constant, std::string linear,
                 std::string quadratic) {
  // resize pads a short text and cuts a long one, so the terms stay in their columns whatever the
  // label's length.
  label.resize(20, ' ');
  constant.resize(12, ' ');
  linear.resize(12, ' ');
  return label + constant + " " + linear + quadratic + "\r\n";
}

// One archive with three telemetry and two STATUS frames and a coefficient set for channels 0 to
// 2. The expected texts of all the tests below follow from these values.
class ExportFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = dir_.file("a.sqlite");
    const int32_t t = utcSeconds(1992, 4, 19, 11, 40, 0);
    CaptureBuilder b;
    // The first frame lacks channel 1 and the second has nothing else, which gives the empty
    // cells. The third, a day later, has all three.
    b.tlm("PACSAT", t, {{0, 10}, {2, 20}});
    b.tlm("PACSAT", t + 60, {{1, 30}});
    b.tlm("PACSAT", t + 86400, {{0, 40}, {1, 50}, {2, 60}});
    // The length is given because a string made from the literal alone would end before its zero
    // byte.
    b.status("PACSAT", t + 5, std::string("\x01\xAB\x00", 3));
    // C0 is also the FEND that separates KISS frames, so this byte has to travel escaped and still
    // come out as data.
    b.status("PACSAT", t + 65, "\xC0");
    test_support::writeFile(dir_.file("A.RAW"), b.take());
    // Titles with a comma and a quote in them.
    test_support::writeFile(dir_.file("COEF"),
                            line("0:  Volts, bus", "0.5", "1", "0") +
                                line("1:  \"Temp\"", "0", "2", "0") +
                                line("2:  Power", "0", "1", "0.01"));
    // The frames go in before any coefficients do, so the values expected below also show that a
    // set stored later applies to frames already held.
    importAll(db_, {dir_.file("A.RAW")});
    auto store = openArchive(db_);
    ASSERT_TRUE(archive::storeCoefficientFile(*store, "PACSAT",
                                              dir_.file("COEF"),
                                              archive::kFromTheBeginning)
                    .ok());
  }
  // Sets the satellite for every request and opens the archive anew, so a coefficient set that a
  // test has just stored is in use.
  std::string run(ExportRequest request) {
    request.satellite = "PACSAT";
    auto store = openArchive(db_, archive::OpenMode::kReadOnly);
    return exportText(*store, request, dir_.file("x"));
  }
  test_support::ScopedTempDir dir_;
  std::string db_;
};

TEST_F(ExportFormTest, CsvTsvJsonAndEmptyCells) {
  // Value = constant + linear * raw + quadratic * raw * raw. Power at raw 20 is 20 + 0.01 * 400 =
  // 24, at raw 60 it is 60 + 36 = 96; channel 0 at raw 10 is 0.5 + 10.
  EXPECT_EQ(run(ExportRequest{}),
            "Time (UTC),\"Volts, bus\",\"\"\"Temp\"\"\",Power\n"
            "1992-04-19T11:40:00Z,10.5000,,24.0000\n"
            "1992-04-19T11:41:00Z,,60.0000,\n"
            "1992-04-20T11:40:00Z,40.5000,100.0000,96.0000\n");
  ExportRequest tsv;
  tsv.format = ExportFormat::kTsv;
  // The end of the range is not part of it: the frame at exactly 11:41:00 is left out.
  tsv.to = utcSeconds(1992, 4, 19, 11, 41, 0);
  EXPECT_EQ(run(tsv),
            "Time (UTC)\tVolts, bus\t\"\"\"Temp\"\"\"\tPower\n"
            "1992-04-19T11:40:00Z\t10.5000\t\t24.0000\n");
  ExportRequest json;
  json.format = ExportFormat::kJsonLines;
  // The start does belong to the range, so the same frame is the first one here. Raw output gives
  // its 30 where the calibrated value is 60, and channels without a value have no key at all.
  json.from = utcSeconds(1992, 4, 19, 11, 41, 0);
  json.raw = true;
  EXPECT_EQ(run(json),
            "{\"time\":\"1992-04-19T11:41:00Z\",\"\\\"Temp\\\"\":30}\n"
            "{\"time\":\"1992-04-20T11:40:00Z\",\"Volts, bus\":40,"
            "\"\\\"Temp\\\"\":50,\"Power\":60}\n");
  // A channel named twice: JSON keys stay unique.
  json.channels_given = true;
  // The number 2 and the title Power mean the same channel.
  json.channels = "2,Power";
  json.from = utcSeconds(1992, 4, 20, 0, 0, 0);
  EXPECT_EQ(run(json),
            "{\"time\":\"1992-04-20T11:40:00Z\",\"Power (2) #1\":60,"
            "\"Power (2) #2\":60}\n");
}

TEST_F(ExportFormTest, ChannelsByNumberOrTitleAndTheRange) {
  ExportRequest r;
  r.channels_given = true;
  r.channels = "2, volts, bus";  // a comma in a title cannot be named
  // rfind with position 0 finds the text only at the very start, so this checks how the message
  // begins and leaves the rest open.
  EXPECT_EQ(run(r).rfind("FAILED: --channels: no channel volts", 0), 0u);
  // Columns come in the order of the request, Power before "Temp", not in that of the channel
  // numbers.
  r.channels = "2,\"Temp\"";
  r.from = utcSeconds(1992, 4, 19, 0, 0, 0);
  r.to = utcSeconds(1992, 4, 20, 0, 0, 0);
  EXPECT_EQ(run(r),
            "Time (UTC),Power,\"\"\"Temp\"\"\"\n"
            "1992-04-19T11:40:00Z,24.0000,\n"
            "1992-04-19T11:41:00Z,,60.0000\n");
  r.channels = "71";
  EXPECT_EQ(run(r).rfind("FAILED: --channels: no channel 71", 0), 0u);
}

TEST_F(ExportFormTest, StatusBytesInHexOneColumnEach) {
  ExportRequest r;
  r.kind = Kind::kStatus;
  r.channels_given = false;
  // The longest frame sets the number of columns. A byte sent as zero reads 00, while the cells a
  // shorter frame does not reach stay empty.
  EXPECT_EQ(run(r),
            "Time (UTC),Byte 1,Byte 2,Byte 3\n"
            "1992-04-19T11:40:05Z,01,AB,00\n"
            "1992-04-19T11:41:05Z,C0,,\n");
  r.channels_given = true;
  // Bytes are numbered from 1, so 3 is the last byte of the first frame. The second frame has none
  // there, and its object keeps only the time.
  r.channels = "3";
  r.format = ExportFormat::kJsonLines;
  EXPECT_EQ(run(r),
            "{\"time\":\"1992-04-19T11:40:05Z\",\"Byte 3\":\"00\"}\n"
            "{\"time\":\"1992-04-19T11:41:05Z\"}\n");
}

TEST_F(ExportFormTest, CoefficientSetsByDateAndAMendedSet) {
  test_support::writeFile(dir_.file("LATER"),
                          line("0:  Volts, bus", "100", "1", "0"));
  {
    // The block closes the archive again before run opens the same file for reading.
    auto store = openArchive(db_);
    ASSERT_TRUE(archive::storeCoefficientFile(*store, "PACSAT",
                                              dir_.file("LATER"),
                                              utcSeconds(1992, 4, 20, 0, 0, 0))
                    .ok());
  }
  ExportRequest r;
  r.channels_given = true;
  // Channel 0 is raw 10 in the first frame, 0.5 + 10 under the first set, and raw 40 in the last,
  // 100 + 40 under the later one. The frame at 11:41 has no channel 0 but keeps its row.
  r.channels = "0";
  // The later set reads the frame of the next day; the titles come from
  // the set in force where the range begins.
  EXPECT_EQ(run(r),
            "Time (UTC),\"Volts, bus\"\n"
            "1992-04-19T11:40:00Z,10.5000\n"
            "1992-04-19T11:41:00Z,\n"
            "1992-04-20T11:40:00Z,140.0000\n");
  // A corrected first set mends what it covers.
  test_support::writeFile(dir_.file("FIXED"),
                          line("0:  Volts, bus", "0", "3", "0"));
  {
    auto store = openArchive(db_);
    // Stored with the same start as the set from SetUp, and so takes that set's place.
    ASSERT_TRUE(archive::storeCoefficientFile(*store, "PACSAT",
                                              dir_.file("FIXED"),
                                              archive::kFromTheBeginning)
                    .ok());
  }
  // Raw 10 now reads 3 * 10 = 30, while 20 April stays at 140 because the set that starts on that
  // day still covers it.
  EXPECT_EQ(run(r),
            "Time (UTC),\"Volts, bus\"\n"
            "1992-04-19T11:40:00Z,30.0000\n"
            "1992-04-19T11:41:00Z,\n"
            "1992-04-20T11:40:00Z,140.0000\n");
}

}  // namespace
