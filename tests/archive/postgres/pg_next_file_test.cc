// The next file's transaction begins in the round trip of this one's
// commit. It must serve that file as its own transaction would, and leave
// nothing behind (no row, no lock) when some other call comes instead.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/file_frames.h"
#include "archive/store/content_hash.h"
#include "tests/archive/archive_support.h"
#include "tests/archive/postgres/pg_server.h"
#include "tools/capture_builder.h"

namespace {

using archive::ArchiveWriter;
using archive_test::PgServer;

struct Capture {
  std::string bytes;
  archive::FileFrames frames;
  archive::ReceptionRow row;
};

// Two TLM frames of PACSAT and one of DOVE, `minute` minutes into the hour:
// captures of one hour meet the same buckets.
Capture capture(const std::string& name, int minute, int hour = 11) {
  const int32_t t = capture_builder::utcSeconds(1992, 4, 19, hour, minute, 0);
  capture_builder::CaptureBuilder builder;
  builder.tlm("PACSAT", t, {{0, minute}});
  builder.tlm("PACSAT", t + 30, {{0, minute + 1}});
  builder.tlm("DOVE", t + 10, {{1, minute}});
  Capture c;
  c.bytes = builder.take();
  std::string error;
  archive::readFileFrames([&] { return archive::viewSource(c.bytes); },
                          &c.frames, &error);
  EXPECT_EQ(error, "");
  c.row.content = archive::contentIdOf(c.bytes);
  c.row.station = "W1AW";
  c.row.name = name;
  return c;
}

// Writes `file`, telling the store that `next` comes after it.
archive::WriteCounts write(ArchiveWriter& writer, Capture file,
                           const Capture* next, bool* known) {
  writer.setNextFile(next == nullptr ? std::nullopt
                                     : std::optional(ArchiveWriter::nextFileOf(
                                           next->row.content, next->frames)));
  archive::WriteCounts counts;
  const archive::Outcome outcome =
      writer.writeFile(file.row, file.frames, known, &counts);
  EXPECT_TRUE(outcome.ok()) << outcome.message();
  return counts;
}

int64_t framesIn(archive::Store& store) {
  std::vector<archive::SatelliteSummary> rows;
  EXPECT_TRUE(store.summaries(&rows).ok());
  int64_t frames = 0;
  for (const auto& row : rows) frames += row.frames;
  return frames;
}

TEST(PgNextFile, ServesTheFileExpectedAndUndoesItForAnyOther) {
  ARCHIVE_TEST_NEED_PG(server);
  const std::string database = server->createDatabase();
  auto store = archive_test::openArchive(server->uri(database));
  ASSERT_NE(store, nullptr);
  ArchiveWriter writer(*store);
  std::map<char, Capture> files;
  for (char c = 'A'; c <= 'F'; ++c) {
    files.emplace(c, capture(std::string(1, c) + ".KSS", (c - 'A') * 5));
  }
  const auto advisoryLocks = [&] {
    return server->query(
        database,
        "SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a ON "
        "a.pid=l.pid WHERE l.locktype='advisory' AND "
        "a.application_name='satdb'");
  };

  bool known = false;
  // The file expected comes: it is written from what was read ahead.
  EXPECT_EQ(write(writer, files['A'], &files['B'], &known).new_frames, 3u);
  EXPECT_EQ(write(writer, files['B'], &files['A'], &known).new_frames, 3u);
  EXPECT_FALSE(known);
  // The file expected, found in the archive by the lookup read ahead.
  write(writer, files['A'], &files['C'], &known);
  EXPECT_TRUE(known);
  // Another file than the one expected: it is written all the same, and
  // the one expected is later written on its own.
  EXPECT_EQ(write(writer, files['C'], &files['D'], &known).new_frames, 3u);
  EXPECT_EQ(write(writer, files['E'], nullptr, &known).new_frames, 3u);
  EXPECT_EQ(write(writer, files['D'], &files['F'], &known).new_frames, 3u);
  // F's transaction is open, with its locks: the file's, and a group's
  // and a bucket's for each satellite.
  EXPECT_EQ(advisoryLocks(), "5\n");
  // No file at all: the next call, a reading one, undoes what was begun.
  EXPECT_EQ(framesIn(*store), 15);
  EXPECT_EQ(advisoryLocks(), "0\n");
  EXPECT_EQ(write(writer, files['F'], nullptr, &known).new_frames, 3u);
  EXPECT_EQ(framesIn(*store), 18);
  EXPECT_EQ(server->query(database, "SELECT count(*) FROM reception"), "6\n");
  EXPECT_EQ(advisoryLocks(), "0\n");
}

TEST(PgNextFile, ANextFileThatCannotBeBegunIsBegunAgainOnItsOwn) {
  ARCHIVE_TEST_NEED_PG(server);
  const std::string database = server->createDatabase();
  std::unique_ptr<archive::Store> store;
  archive::StoreOptions options;
  options.timeout_ms = 1000;
  ASSERT_TRUE(archive::openStore(server->uri(database),
                                 archive::OpenMode::kWrite, &store, options)
                  .ok());
  auto other = archive_test::openArchive(server->uri(database));
  ASSERT_NE(other, nullptr);
  ArchiveWriter writer(*store);
  const Capture first = capture("Z.KSS", 0);
  const Capture a = capture("A.KSS", 5);
  const Capture b = capture("B.KSS", 0, 20);  // buckets of its own
  bool known = false;
  write(writer, first, nullptr, &known);

  // Another writer holds B's buckets in a transaction that stays open.
  std::vector<archive::Store::MergeRange> ranges;
  for (const auto& range :
       ArchiveWriter::nextFileOf(b.row.content, b.frames).ranges) {
    std::optional<int64_t> id;
    ASSERT_TRUE(other->satelliteId(range.satellite, false, &id).ok());
    ASSERT_TRUE(id.has_value());
    ranges.push_back({*id, range.kind, range.from, range.to});
  }
  ASSERT_TRUE(other->begin().ok());
  ASSERT_TRUE(other->expectMerges(ranges).ok());

  // A commits; B's transaction, begun with it, waits past the timeout and
  // is undone.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(write(writer, a, &b, &known).new_frames, 3u);
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(900));
  other->rollback();
  EXPECT_EQ(write(writer, b, nullptr, &known).new_frames, 3u);
  EXPECT_FALSE(known);
  EXPECT_EQ(framesIn(*store), 9);
  EXPECT_EQ(server->query(database, "SELECT count(*) FROM reception"), "3\n");
}

}  // namespace
