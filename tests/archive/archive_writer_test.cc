/*
 * Checks what the archive keeps when the same frames arrive more than once, in different orders,
 * with different contents or before they can be read. Each test writes built captures into a
 * scratch directory, imports them through importAll and then looks at the result through the
 * summaries or an export. The order of the imports matters, because the expected values depend on
 * which content was received first.
 */
#include "archive/archive_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "archive/importer.h"
#include "tests/archive/archive_support.h"
#include "tests/support/test_dirs.h"
#include "tools/capture_builder.h"
#include "tools/mission_builder.h"

namespace {

using archive::ExportRequest;
using archive::Kind;
using archive_test::exportText;
using archive_test::importAll;
using archive_test::openArchive;
using capture_builder::CaptureBuilder;
using capture_builder::utcSeconds;

// Opens the archive anew and read-only for each call, so it sees what earlier imports left in the
// file and changes nothing itself.
std::vector<archive::SatelliteSummary> summaries(const std::string& db) {
  auto store = openArchive(db, archive::OpenMode::kReadOnly);
  std::vector<archive::SatelliteSummary> rows;
  EXPECT_TRUE(store->summaries(&rows).ok());
  return rows;
}

TEST(ArchiveWriterTest, AMissionOfThreeStationsEndsWithItsDistinctCounts) {
  test_support::ScopedTempDir dir;
  capture_builder::MissionOptions options;
  options.days = 2;
  options.stations = 3;
  options.seed = 4;
  options.conflicts = 5;
  capture_builder::MissionReport report;
  std::string err;
  ASSERT_TRUE(capture_builder::writeMission(options, dir.file("mission"),
                                            &report, &err))
      << err;
  ASSERT_EQ(report.conflicts_missing, 0u);
  // Each station's captures, in one order into one archive and in the
  // other order into another: the same distinct frames.
  const std::string forward = dir.file("forward.sqlite");
  const std::string backward = dir.file("backward.sqlite");
  // Summed over the forward imports only; the backward archive takes in the same captures again
  // and would double the figure.
  uint64_t files = 0;
  for (int s = 0; s < options.stations; ++s) {
    const std::string call = capture_builder::missionStationCall(s);
    files += importAll(forward, {dir.file("mission/" + call)}, call).files;
  }
  for (int s = options.stations - 1; s >= 0; --s) {
    const std::string call = capture_builder::missionStationCall(s);
    // One job here against importAll's default of two above, so the two archives differ in the
    // number of jobs as well as in the order of stations.
    importAll(backward, {dir.file("mission/" + call)}, call, 1);
  }
  EXPECT_EQ(files, report.total.files);
  for (const std::string& db : {forward, backward}) {
    SCOPED_TRACE(db);
    const std::vector<archive::SatelliteSummary> rows = summaries(db);
    ASSERT_EQ(rows.size(), 4u);
    for (const archive::SatelliteSummary& row : rows) {
      SCOPED_TRACE(row.name);
      // Rows are paired with the report by name, not by position. A name the mission does not have
      // leaves the pointer null, and the assertion below ends the test before it is read.
      const capture_builder::MissionCounts* counts = nullptr;
      for (int k = 0; k < capture_builder::kMissionSatellites; ++k) {
        if (row.name == capture_builder::missionSatelliteName(k)) {
          counts = &report.satellites[k];
        }
      }
      ASSERT_NE(counts, nullptr);
      // Telemetry and STATUS frames share one count in the summary, while WOD is counted by record
      // and apart from them.
      EXPECT_EQ(static_cast<uint64_t>(row.frames),
                counts->tlm_distinct + counts->status_distinct);
      EXPECT_EQ(static_cast<uint64_t>(row.wod_records),
                counts->wod_distinct_records);
      EXPECT_EQ(static_cast<uint64_t>(row.conflicts),
                counts->tlm_conflicts + counts->status_conflicts);
      EXPECT_EQ(static_cast<uint64_t>(row.receptions), counts->files);
      EXPECT_EQ(row.stations, 3);
      EXPECT_EQ(row.first, counts->first_time);
      EXPECT_EQ(row.last, counts->last_time);
    }
  }
  // Everything again: every file is passed over, nothing changes.
  const archive::ImportTotals again =
      importAll(forward, {dir.file("mission")}, "W1AW");
  // A file already in the archive is counted under known and not under files, so a full repeat
  // shows the whole total in one and 0 in the other.
  EXPECT_EQ(again.known, report.total.files);
  EXPECT_EQ(again.files, 0u);
  const std::vector<archive::SatelliteSummary> before = summaries(backward);
  const std::vector<archive::SatelliteSummary> after = summaries(forward);
  // Compares position by position, which counts on both archives listing their satellites in the
  // same order.
  for (size_t k = 0; k < before.size(); ++k) {
    EXPECT_EQ(before[k].frames, after[k].frames);
    EXPECT_EQ(before[k].wod_records, after[k].wod_records);
  }
}

TEST(ArchiveWriterTest, ConflictsAreKeptOnceAndExportGivesTheFirstReceived) {
  test_support::ScopedTempDir dir;
  const int32_t t = utcSeconds(1992, 4, 19, 11, 40, 0);
  // Two frames a minute apart, each with a value for channel 0. With the second value held at 9 in
  // every file, only the frame at t can conflict.
  auto capture = [&](uint8_t value, uint8_t other) {
    CaptureBuilder b;
    b.tlm("PACSAT", t, {{0, value}});
    b.tlm("PACSAT", t + 60, {{0, other}});
    return b.take();
  };
  test_support::writeFile(dir.file("A.RAW"), capture(1, 9));
  test_support::writeFile(dir.file("B.RAW"), capture(2, 9));  // t differs
  // The same content as B with a frame more: the conflict is met again.
  test_support::writeFile(
      dir.file("C.RAW"),
      capture(2, 9) + CaptureBuilder().tlm("PACSAT", t + 120, {{0, 3}}).take());
  const std::string db = dir.file("a.sqlite");
  importAll(db, {dir.file("A.RAW")}, "W1AW");
  const archive::ImportTotals b = importAll(db, {dir.file("B.RAW")}, "K3TLM");
  EXPECT_EQ(b.conflicts, 1u);
  // The frame at t + 60 is the same as in A.RAW, and the differing one at t counts as a conflict,
  // not as a new frame.
  EXPECT_EQ(b.new_frames, 0u);
  const archive::ImportTotals c = importAll(db, {dir.file("C.RAW")}, "VE3WOD");
  EXPECT_EQ(c.conflicts, 0u);
  // Of the three frames in C.RAW only the one at t + 120 is new: t repeats the conflict that B.RAW
  // brought, and t + 60 is known.
  EXPECT_EQ(c.new_frames, 1u);
  const std::vector<archive::SatelliteSummary> rows = summaries(db);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].conflicts, 1);
  // One each for t, t + 60 and t + 120; the second content at t is counted under conflicts alone.
  EXPECT_EQ(rows[0].frames, 3);
  EXPECT_EQ(rows[0].receptions, 3);
  EXPECT_EQ(rows[0].stations, 3);
  auto store = openArchive(db, archive::OpenMode::kReadOnly);
  ExportRequest request;
  request.satellite = "PACSAT";
  request.raw = true;
  request.channels_given = true;
  request.channels = "0";
  // At t the value is the 1 of A.RAW, though two later files both gave 2.
  EXPECT_EQ(exportText(*store, request, dir.file("x")),
            "Time (UTC),Channel 0\n"
            "1992-04-19T11:40:00Z,1\n"
            "1992-04-19T11:41:00Z,9\n"
            "1992-04-19T11:42:00Z,3\n");
}

TEST(ArchiveWriterTest, WodWithoutAListWaitsRawAndIsReadWhenOneArrives) {
  test_support::ScopedTempDir dir;
  const int32_t t = utcSeconds(1992, 4, 19, 11, 40, 0);
  CaptureBuilder early;
  early.wod("PACSAT", {{t, "\x01\x02"}, {t + 60, "\x03\x04"}});
  test_support::writeFile(dir.file("EARLY.RAW"), early.take());
  CaptureBuilder later;
  // Two channels in the list, to match the two data bytes of every record in both files.
  later.wodch("PACSAT", {0x0C, 0x1F});
  later.wod("PACSAT", {{t + 60, "\x09\x09"}, {t + 120, "\x05\x06"}});
  test_support::writeFile(dir.file("LATER.RAW"), later.take());
  const std::string db = dir.file("a.sqlite");
  const archive::ImportTotals first =
      importAll(db, {dir.file("EARLY.RAW")}, "W1AW");
  // Counted as 1 although the call above gave two records: without a list the data is held raw,
  // and the summary shows no records yet.
  EXPECT_EQ(first.raw_wod, 1u);
  EXPECT_EQ(summaries(db)[0].wod_records, 0);
  // Bringing in the list also reads the WOD held back from the earlier file, which is why its
  // records at t and t + 60 appear in the export below.
  importAll(db, {dir.file("LATER.RAW")}, "W1AW");
  auto store = openArchive(db, archive::OpenMode::kReadOnly);
  ExportRequest request;
  request.satellite = "PACSAT";
  request.kind = Kind::kWod;
  request.raw = true;
  // The records of the early file came first: its t + 60 is kept.
  EXPECT_EQ(exportText(*store, request, dir.file("x")),
            "Time (UTC),UNKNOWN,UNKNOWN\n"
            "1992-04-19T11:40:00Z,1,2\n"
            "1992-04-19T11:41:00Z,3,4\n"
            "1992-04-19T11:42:00Z,5,6\n");
  // Starts at -1 so that a call which leaves it untouched cannot pass for a count of 0.
  int64_t waiting = -1;
  ASSERT_TRUE(store->pendingWodCount(1, &waiting).ok());
  EXPECT_EQ(waiting, 0);
}

}  // namespace
