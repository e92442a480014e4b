/*
 * Checks the archive store directly, without the satdb program: which files each open mode
 * accepts, makes or refuses, and how stored chunks and channel lists are found again. The opening
 * tests prepare a file, try it in one or more modes, then compare the outcome's exit code and
 * message and, for refused files, the bytes left on disk. Two helpers serve them, one that opens a
 * store just for its outcome and one that alters a database behind the store's back. The last test
 * keeps a store open, fills it within one transaction and queries it after the commit.
 */
#include "archive/sqlite/sqlite_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "archive/store/store.h"
#include "core/process/exit_code.h"
#include "tests/archive/archive_support.h"
#include "tests/support/test_dirs.h"

namespace {

using archive::OpenMode;

// The store is destroyed on return, so only the outcome survives and no store stays open between
// two checks.
archive::Outcome open(const std::string& path, OpenMode mode) {
  std::unique_ptr<archive::Store> store;
  return archive::openStore(path, mode, &store);
}

// Goes to SQLite directly, past the store's own checks. sqlite3_open makes a missing file, which
// is how a database that is no archive comes about.
void sql(const std::string& path, const char* statement) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST(SqliteStoreTest, WhatEachModeMakesOfWhatIsThere) {
  test_support::ScopedTempDir dir;
  const std::string missing = dir.file("missing.sqlite");
  archive::Outcome outcome = open(missing, OpenMode::kReadOnly);
  EXPECT_EQ(outcome.exitCode(), core::exit_code::kNoInput);
  EXPECT_FALSE(test_support::fileExists(missing));

  const std::string empty = dir.file("empty.sqlite");
  test_support::writeFile(empty, "");
  EXPECT_EQ(open(empty, OpenMode::kReadOnly).exitCode(),
            core::exit_code::kNoInput);
  // Opening for writing turns the empty file into an archive, which is why the read-only open
  // refused above succeeds on the next line. The order of these checks matters.
  EXPECT_TRUE(open(empty, OpenMode::kWrite).ok());
  EXPECT_TRUE(open(empty, OpenMode::kReadOnly).ok());
  EXPECT_TRUE(open(missing, OpenMode::kCreate).ok());
  EXPECT_TRUE(open(missing, OpenMode::kCreate).ok());  // init twice

  // Files that are not archives stay byte for byte as they were.
  struct Refused {
    const char* name;
    std::string bytes;
    const char* why;
  };
  const std::string newer = dir.file("newer.sqlite");
  ASSERT_TRUE(open(newer, OpenMode::kCreate).ok());
  // The store reads its format version from user_version, and 2 is higher than it accepts.
  sql(newer, "PRAGMA user_version=2");
  const std::string other = dir.file("other.sqlite");
  sql(other, "CREATE TABLE t(x); INSERT INTO t VALUES(1)");
  // The explicit length 5 keeps the zero byte inside the literal; without it the string would end
  // after the first byte.
  const Refused refused[] = {
      {"capture.raw", std::string("\xC0\x00TLM", 5) + std::string(300, 'x'),
       "not a satdb archive"},
      {"newer.sqlite", test_support::readFile(newer), "made by a newer satdb"},
      {"other.sqlite", test_support::readFile(other), "not a satdb archive"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    const std::string path = dir.file(r.name);
    test_support::writeFile(path, r.bytes);
    for (OpenMode mode :
         {OpenMode::kReadOnly, OpenMode::kWrite, OpenMode::kCreate}) {
      outcome = open(path, mode);
      EXPECT_EQ(outcome.exitCode(), core::exit_code::kDataError);
      EXPECT_NE(outcome.message().find(r.why), std::string::npos)
          << outcome.message();
      EXPECT_EQ(outcome.message().find('\n'), std::string::npos);
    }
    EXPECT_EQ(test_support::readFile(path), r.bytes);
    // A -wal file would show that SQLite had begun to use the file as a database before it was
    // refused.
    EXPECT_FALSE(test_support::fileExists(path + "-wal"));
  }
  EXPECT_EQ(open(dir.path(), OpenMode::kWrite).exitCode(), EISDIR);
}

// A read-only archive: on a file system mounted read-only (as root, who
// may write any file), else a file without write permission.
TEST(SqliteStoreTest, AReadOnlyArchiveIsRefusedForWritingBeforeAnyWork) {
  test_support::ScopedTempDir dir;
  const std::string place = dir.file("ro");
  ASSERT_EQ(::mkdir(place.c_str(), 0755), 0);
  // Permission bits don't stop root, so root needs a file system that is itself read-only. It is
  // mounted writable first, because the archive has to be made on it.
  const bool mounted = ::geteuid() == 0 && ::mount("tmpfs", place.c_str(),
                                                   "tmpfs", 0, "size=1m") == 0;
  const std::string db = place + "/a.sqlite";
  ASSERT_TRUE(open(db, OpenMode::kCreate).ok());
  const std::string before = test_support::readFile(db);
  int expected;
  if (mounted) {
    ASSERT_EQ(::mount("tmpfs", place.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                      "size=1m"),
              0);
    expected = EROFS;
  } else if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(db.c_str(), 0444), 0);
    expected = EACCES;
  } else {
    GTEST_SKIP() << "root without mount: no file is read-only";
  }
  const archive::Outcome outcome = open(db, OpenMode::kWrite);
  EXPECT_EQ(outcome.exitCode(), expected) << outcome.message();
  EXPECT_NE(outcome.message().find("read-only"), std::string::npos);
  EXPECT_TRUE(open(db, OpenMode::kReadOnly).ok());
  EXPECT_EQ(test_support::readFile(db), before);
  if (mounted) ::umount(place.c_str());
}

TEST(SqliteStoreTest, ChunksMeetingARangeAndTheLatestList) {
  test_support::ScopedTempDir dir;
  auto store = archive_test::openArchive(dir.file("a.sqlite"));
  ASSERT_TRUE(store->begin().ok());
  std::optional<int64_t> sat;
  ASSERT_TRUE(store->satelliteId("PACSAT", true, &sat).ok());
  // Makes chunks covering 100 to 150, 200 to 250 and 300 to 350, with gaps between them for the
  // ranges below to fall into.
  for (int32_t first : {100, 200, 300}) {
    archive::ChunkRow chunk;
    chunk.first = first;
    chunk.last = first + 50;
    chunk.count = 2;
    chunk.data = "x";
    ASSERT_TRUE(store->addChunk(*sat, archive::Kind::kTlm, chunk).ok());
  }
  int64_t a = 0, b = 0;
  // The list with the later time is stored first, so taking the last one inserted would give {3}
  // and fail the check at the end.
  ASSERT_TRUE(store->channelListId(*sat, {1, 2}, 500, &a).ok());
  ASSERT_TRUE(store->channelListId(*sat, {3}, 400, &b).ok());
  ASSERT_TRUE(store->commit().ok());
  struct Case {
    int64_t from, to;
    std::vector<int32_t> firsts;
  };
  // Both ends of a range and of a chunk are inclusive: 150..150 still meets the first chunk and
  // 350..900 the last, while 151..199 lies in a gap and 351..900 starts just past the end.
  const Case cases[] = {{0, 99, {}},
                        {0, 100, {100}},
                        {150, 150, {100}},
                        {151, 199, {}},
                        {120, 320, {100, 200, 300}},
                        {350, 900, {300}},
                        {351, 900, {}}};
  for (const Case& c : cases) {
    std::vector<archive::ChunkRow> chunks;
    ASSERT_TRUE(
        store->chunksMeeting(*sat, archive::Kind::kTlm, c.from, c.to, &chunks)
            .ok());
    std::vector<int32_t> firsts;
    for (const archive::ChunkRow& chunk : chunks) firsts.push_back(chunk.first);
    EXPECT_EQ(firsts, c.firsts) << c.from << ".." << c.to;
  }
  std::optional<archive::ChannelListRow> latest;
  ASSERT_TRUE(store->latestChannelList(*sat, &latest).ok());
  ASSERT_TRUE(latest.has_value());
  EXPECT_EQ(latest->ids, (std::vector<int>{1, 2}));
}

}  // namespace
