#include "recorder/archive_sink.h"

#include <sstream>
#include <string>
#include <vector>

#include "archive/importer.h"
#include "gtest/gtest.h"
#include "tests/archive/archive_support.h"
#include "tests/recorder/recorder_fixture.h"
#include "tests/support/test_dirs.h"
#include "tools/capture_builder.h"

namespace recorder_test {
namespace {

using archive::Kind;
using archive_test::exportText;
using archive_test::openArchive;
using test_support::listDir;
using test_support::readFile;
using test_support::ScopedTempDir;

// A pass whose WOD frames come before and after its WODCH frame.
std::string passCapture() {
  capture_builder::CaptureBuilder b;
  const int32_t t = capture_builder::utcSeconds(1992, 4, 19, 11, 40, 0);
  b.wod("PACSAT", {{t - 600, "\x01\x02"}, {t - 540, "\x03\x04"}});
  b.tlm("PACSAT", t, {{0, 10}, {1, 0xC0}});
  b.status("PACSAT", t + 5, "\x05\x3C");
  b.wodch("PACSAT", {0x0C, 0x1F});
  b.tlm("PACSAT", t + 60, {{0, 11}, {1, 21}});
  b.wod("PACSAT", {{t - 480, "\x05\x06"}});
  return b.take();
}

int64_t framesIn(const std::string& db) {
  auto store = openArchive(db, archive::OpenMode::kReadOnly);
  std::vector<archive::SatelliteSummary> summaries;
  if (!store || !store->summaries(&summaries).ok() || summaries.empty()) {
    return 0;
  }
  return summaries[0].frames + summaries[0].wod_records;
}

std::string exported(const std::string& db, Kind kind,
                     const std::string& scratch) {
  auto store = openArchive(db, archive::OpenMode::kReadOnly);
  archive::ExportRequest request;
  request.satellite = "PACSAT";
  request.kind = kind;
  request.raw = true;
  return exportText(*store, request, scratch);
}

archive::ImportTotals import(const std::string& db, const std::string& path) {
  auto store = openArchive(db);
  archive::ImportTotals totals;
  std::ostringstream messages;
  archive::ImportOptions options;
  options.quiet = true;
  options.station = "W1AW";
  EXPECT_TRUE(
      archive::runImport(*store, {path}, options, messages, &totals).ok())
      << messages.str();
  return totals;
}

// The recorder with the archive `db` as its second sink, on a driven clock,
// from a fake TNC that has sent the pass.
struct ArchivedPass {
  ArchivedPass(const ScopedTempDir& dir, const std::string& db)
      : sink(
            db, "W1AW",
            [this](const std::string& line) { archive_lines.push_back(line); }),
        run(loopbackTarget(tnc.port()), dir.path(), &clock,
            int64_t{3} * 60 * 1000, {&sink}) {
    EXPECT_TRUE(tnc.accept());
    EXPECT_TRUE(tnc.send(capture));
    const std::string open = dir.file("12311600.KSP");
    EXPECT_TRUE(waitFor([&] { return sizeOf(open) == capture.size(); }));
  }

  const std::string capture = passCapture();
  std::vector<std::string> archive_lines;
  recorder::ArchiveSink sink;
  FakeTnc tnc;
  FakeClock clock;
  RecorderRun run;
};

TEST(ArchiveSinkTest, FramesGoInWithinASecondAndTheFileIsKnownAfterwards) {
  ScopedTempDir dir;
  const std::string db = dir.file("live.sqlite");
  ASSERT_TRUE(recorder::checkArchive(db).ok());
  ArchivedPass pass(dir, db);
  FakeClock& clock = pass.clock;
  RecorderRun& run = pass.run;
  const std::string& capture = pass.capture;
  std::vector<std::string>& archive_lines = pass.archive_lines;
  // A second after they came (the driven clock), they are in; the WOD that
  // came before its channel list too.
  clock.advance(1000);
  ASSERT_TRUE(waitFor([&] { return framesIn(db) == 2 + 1 + 3; }))
      << framesIn(db);
  EXPECT_EQ(run.stop(), 0);
  EXPECT_TRUE(archive_lines.empty());

  const std::string finished = dir.file("12311600.KSS");
  ASSERT_EQ(readFile(finished), capture);
  // A later import of the file passes it over: nothing doubled.
  const archive::ImportTotals again = import(db, finished);
  EXPECT_EQ(again.known, 1u);
  EXPECT_EQ(again.files, 0u);
  EXPECT_EQ(framesIn(db), 6);
  // The archive holds what an import of the finished file gives.
  const std::string imported_db = dir.file("imported.sqlite");
  EXPECT_EQ(import(imported_db, finished).files, 1u);
  for (const Kind kind : {Kind::kTlm, Kind::kStatus, Kind::kWod}) {
    EXPECT_EQ(exported(db, kind, dir.file("a")),
              exported(imported_db, kind, dir.file("b")));
  }
}

TEST(ArchiveSinkTest, AnArchiveThatFailsNeverStopsTheRecording) {
  ScopedTempDir dir;
  // A directory where the database file would be: it cannot be opened.
  const std::string db = dir.file("db");
  mkdir(db.c_str(), 0755);
  ArchivedPass pass(dir, db);
  pass.clock.advance(1000);
  EXPECT_EQ(pass.run.stop(), 0);
  EXPECT_EQ(readFile(dir.file("12311600.KSS")), pass.capture);
  ASSERT_EQ(pass.archive_lines.size(), 1u);
  EXPECT_NE(pass.archive_lines[0].find("this pass is only in its file"),
            std::string::npos)
      << pass.archive_lines[0];
}

}  // namespace
}  // namespace recorder_test
