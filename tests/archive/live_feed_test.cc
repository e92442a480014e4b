#include "archive/live_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/importer.h"
#include "tests/archive/archive_support.h"
#include "tests/support/test_dirs.h"
#include "tools/capture_builder.h"

namespace {

using archive::ExportRequest;
using archive::Kind;
using archive_test::exportText;
using archive_test::importAll;
using archive_test::kissFrames;
using archive_test::openArchive;
using capture_builder::CaptureBuilder;

// A pass whose WOD frames come before and after its WODCH frame, with TLM
// and STATUS frames between.
std::string passCapture() {
  CaptureBuilder b;
  const int32_t t = capture_builder::utcSeconds(1992, 4, 19, 11, 40, 0);
  b.wod("PACSAT", {{t - 600, "\x01\x02"}, {t - 540, "\x03\x04"}});
  b.tlm("PACSAT", t, {{0, 10}, {1, 20}});
  b.status("PACSAT", t + 5, "\x05\x3C");
  b.wodch("PACSAT", {0x0C, 0x1F});
  b.tlm("PACSAT", t + 60, {{0, 11}, {1, 21}});
  b.wod("PACSAT", {{t - 480, "\x05\x06"}, {t - 600, "\x01\x02"}});
  b.tlm("PACSAT", t + 120, {{0, 12}});
  return b.take();
}

ExportRequest request(Kind kind) {
  ExportRequest r;
  r.satellite = "PACSAT";
  r.kind = kind;
  r.raw = true;
  return r;
}

TEST(LiveFeedTest, FramesAreInAfterEachFlushAndWodWaitsForItsList) {
  test_support::ScopedTempDir dir;
  const std::string db = dir.file("live.sqlite");
  const std::string capture = passCapture();
  const std::vector<std::string> frames = kissFrames(capture);
  ASSERT_EQ(frames.size(), 7u);

  std::unique_ptr<archive::LiveFeed> feed;
  archive::Outcome outcome =
      archive::LiveFeed::open(db, "W1AW", "04191140.KSP", &feed);
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  // The first WOD frame, a TLM and a STATUS frame: the TLM and STATUS are
  // in, the WOD waits for the list.
  for (size_t i = 0; i < 3; ++i) feed->addFrame(frames[i]);
  ASSERT_TRUE(feed->flush().ok());
  {
    auto reader = openArchive(db, archive::OpenMode::kReadOnly);
    EXPECT_EQ(exportText(*reader, request(Kind::kTlm), dir.file("x")),
              "Time (UTC),Channel 0,Channel 1,Channel 2,Channel 3,Channel 4,"
              "Channel 5,Channel 6,Channel 7,Channel 8,Channel 9,Channel 10,"
              "Channel 11,Channel 12,Channel 13,Channel 14,Channel 15,Channel "
              "16,Channel 17,Channel 18,Channel 19,Channel 20,Channel 21,"
              "Channel 22,Channel 23,Channel 24,Channel 25,Channel 26,Channel "
              "27,Channel 28,Channel 29,Channel 30,Channel 31,Channel 32,"
              "Channel 33,Channel 34,Channel 35,Channel 36,Channel 37,Channel "
              "38,Channel 39,Channel 40,Channel 41,Channel 42,Channel 43,"
              "Channel 44,Channel 45,Channel 46,Channel 47,Channel 48,Channel "
              "49,Channel 50,Channel 51,Channel 52,Channel 53,Channel 54,"
              "Channel 55,Channel 56,Channel 57,Channel 58,Channel 59,Channel "
              "60,Channel 61,Channel 62,Channel 63,Channel 64,Channel 65,"
              "Channel 66,Channel 67,Channel 68,Channel 69,Channel 70\n"
              "1992-04-19T11:40:00Z,10,20" +
                  std::string(69, ',') + "\n");
    ExportRequest wod = request(Kind::kWod);
    EXPECT_EQ(exportText(*reader, wod, dir.file("x")), "Time (UTC)\n");
  }
  // The WODCH frame and the rest: the waiting WOD is read with it.
  for (size_t i = 3; i < frames.size(); ++i) feed->addFrame(frames[i]);
  ASSERT_TRUE(feed->flush().ok());
  const std::string live_wod = [&] {
    auto reader = openArchive(db, archive::OpenMode::kReadOnly);
    return exportText(*reader, request(Kind::kWod), dir.file("x"));
  }();
  EXPECT_EQ(live_wod,
            "Time (UTC),UNKNOWN,UNKNOWN\n"
            "1992-04-19T11:30:00Z,1,2\n"
            "1992-04-19T11:31:00Z,3,4\n"
            "1992-04-19T11:32:00Z,5,6\n");

  // The recorder's file: a later import passes it over.
  test_support::writeFile(dir.file("04191140.KSS"), capture);
  ASSERT_TRUE(feed->finish(dir.file("04191140.KSS")).ok());
  EXPECT_EQ(feed->counts().new_frames, 3u + 1u + 3u);
  feed.reset();
  const archive::ImportTotals again = importAll(db, {dir.file("04191140.KSS")});
  EXPECT_EQ(again.known, 1u);
  EXPECT_EQ(again.files, 0u);
  // The same archive as an import of the finished file gives.
  const std::string imported_db = dir.file("imported.sqlite");
  importAll(imported_db, {dir.file("04191140.KSS")});
  auto live = openArchive(db, archive::OpenMode::kReadOnly);
  auto imported = openArchive(imported_db, archive::OpenMode::kReadOnly);
  for (Kind kind : {Kind::kTlm, Kind::kStatus, Kind::kWod}) {
    EXPECT_EQ(exportText(*live, request(kind), dir.file("a")),
              exportText(*imported, request(kind), dir.file("b")));
  }
  std::vector<archive::SatelliteSummary> a, b;
  ASSERT_TRUE(live->summaries(&a).ok());
  ASSERT_TRUE(imported->summaries(&b).ok());
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(a[0].frames, b[0].frames);
  EXPECT_EQ(a[0].wod_records, b[0].wod_records);
  EXPECT_EQ(a[0].receptions, 1);
}

TEST(LiveFeedTest, WodOfAPassWithoutListTakesTheArchivesLatest) {
  test_support::ScopedTempDir dir;
  const std::string db = dir.file("live.sqlite");
  const int32_t t = capture_builder::utcSeconds(1992, 4, 19, 11, 40, 0);
  {
    CaptureBuilder b;
    b.wodch("PACSAT", {0x0C});
    b.tlm("PACSAT", t - 7200, {{0, 1}});
    test_support::writeFile(dir.file("EARLIER.KSS"), b.take());
    importAll(db, {dir.file("EARLIER.KSS")});
  }
  CaptureBuilder b;
  b.wod("PACSAT", {{t, "\x07"}});
  std::unique_ptr<archive::LiveFeed> feed;
  ASSERT_TRUE(archive::LiveFeed::open(db, "W1AW", "P.KSP", &feed).ok());
  const std::string capture = b.take();
  for (const std::string& frame : kissFrames(capture)) feed->addFrame(frame);
  ASSERT_TRUE(feed->flush().ok());
  test_support::writeFile(dir.file("P.KSS"), capture);
  ASSERT_TRUE(feed->finish(dir.file("P.KSS")).ok());
  feed.reset();
  auto reader = openArchive(db, archive::OpenMode::kReadOnly);
  EXPECT_EQ(exportText(*reader, request(Kind::kWod), dir.file("x")),
            "Time (UTC),UNKNOWN\n1992-04-19T11:40:00Z,7\n");
}

}  // namespace
