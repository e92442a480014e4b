// A file's transaction that a deadlock between writers ends is tried
// again, a few times at most, from the file as it was read; any other
// failure is not. A store over SQLite that fails its commits stands in for
// the server's deadlock detector.
#include <gtest/gtest.h>

#include <string>

#include "archive/archive_writer.h"
#include "archive/file_frames.h"
#include "archive/store/content_hash.h"
#include "core/process/exit_code.h"
#include "tests/archive/archive_support.h"
#include "tests/support/test_dirs.h"
#include "tools/capture_builder.h"

namespace {

using archive::Kind;
using archive::Outcome;

// Passes everything to `inner`; its first `failures` commits roll back
// and fail instead, as a deadlock (retryable) or as another error.
class FailingCommits : public archive::Store {
 public:
  // `inner` is kept by reference and has to outlive this store; `failures` is counted down by
  // commit(), so 0 lets the first commit through.
  FailingCommits(archive::Store& inner, int failures, bool retryable)
      : inner_(inner), failures_(failures), deadlock_(retryable) {}
  int commits() const { return commits_; }

  Outcome begin() override { return inner_.begin(); }
  // The count goes up before the outcome is chosen, so failed commits are included: with one
  // failure, the first call rolls back, the second reaches SQLite and commits() gives 2.
  Outcome commit() override {
    ++commits_;
    if (failures_ > 0) {
      --failures_;
      // Rolling back the SQLite transaction drops the rows of this try and closes it, so the next
      // begin() starts from the state before the file.
      inner_.rollback();
      retryable_ = deadlock_;
      return Outcome::Fail(core::exit_code::kTempFail, "deadlock detected");
    }
    // Clears the mark of an earlier deadlock, so retryable() speaks of the latest commit only.
    retryable_ = false;
    return inner_.commit();
  }
  void rollback() override { inner_.rollback(); }
  void interrupt() override { inner_.interrupt(); }
  const std::string& name() const override { return inner_.name(); }
  // Answers from the flag set in commit() and not from `inner_`, which never saw the invented
  // failure.
  bool retryable() const override { return retryable_; }
  // This and the calls below reach SQLite for real, so each try does its full work inside the open
  // transaction and only the commit decides whether it stays.
  Outcome satelliteId(std::string_view name, bool make,
                      std::optional<int64_t>* id) override {
    return inner_.satelliteId(name, make, id);
  }
  Outcome satelliteNames(
      std::vector<std::pair<int64_t, std::string>>* names) override {
    return inner_.satelliteNames(names);
  }
  Outcome findReception(const archive::ContentId& content,
                        bool* found) override {
    return inner_.findReception(content, found);
  }
  Outcome addReception(const archive::ReceptionRow& row, int64_t* id) override {
    return inner_.addReception(row, id);
  }
  Outcome updateReception(int64_t id,
                          const archive::ReceptionRow& row) override {
    return inner_.updateReception(id, row);
  }
  Outcome addHeld(int64_t reception, const archive::HeldRange& range) override {
    return inner_.addHeld(reception, range);
  }
  Outcome allContentIds(std::vector<archive::ContentId>* ids) override {
    return inner_.allContentIds(ids);
  }
  Outcome chunksMeeting(int64_t satellite, Kind kind, int64_t from, int64_t to,
                        std::vector<archive::ChunkRow>* chunks) override {
    return inner_.chunksMeeting(satellite, kind, from, to, chunks);
  }
  Outcome deleteChunk(int64_t id) override { return inner_.deleteChunk(id); }
  Outcome addChunk(int64_t satellite, Kind kind,
                   const archive::ChunkRow& chunk) override {
    return inner_.addChunk(satellite, kind, chunk);
  }
  Outcome scanChunks(
      int64_t satellite, Kind kind, int64_t from, int64_t to,
      const std::function<bool(const archive::ChunkRow&)>& visit) override {
    return inner_.scanChunks(satellite, kind, from, to, visit);
  }
  Outcome conflictExists(int64_t satellite, Kind kind, int32_t time,
                         std::string_view content, bool* found) override {
    return inner_.conflictExists(satellite, kind, time, content, found);
  }
  Outcome addConflict(int64_t satellite, Kind kind, int32_t time,
                      int64_t reception, std::string_view content) override {
    return inner_.addConflict(satellite, kind, time, reception, content);
  }
  Outcome channelListId(int64_t satellite, const std::vector<int>& ids,
                        int32_t time, int64_t* id) override {
    return inner_.channelListId(satellite, ids, time, id);
  }
  Outcome latestChannelList(
      int64_t satellite,
      std::optional<archive::ChannelListRow>* list) override {
    return inner_.latestChannelList(satellite, list);
  }
  Outcome channelLists(int64_t satellite,
                       std::vector<archive::ChannelListRow>* lists) override {
    return inner_.channelLists(satellite, lists);
  }
  Outcome addPendingWod(int64_t satellite, int64_t reception,
                        std::string_view frame) override {
    return inner_.addPendingWod(satellite, reception, frame);
  }
  Outcome takePendingWod(int64_t satellite,
                         std::vector<std::string>* frames) override {
    return inner_.takePendingWod(satellite, frames);
  }
  Outcome pendingWodCount(int64_t satellite, int64_t* count) override {
    return inner_.pendingWodCount(satellite, count);
  }
  Outcome findCoefficients(int64_t satellite, int64_t valid_from,
                           std::optional<std::string>* text) override {
    return inner_.findCoefficients(satellite, valid_from, text);
  }
  Outcome putCoefficients(int64_t satellite, int64_t valid_from,
                          std::string_view text) override {
    return inner_.putCoefficients(satellite, valid_from, text);
  }
  Outcome coefficientSets(
      int64_t satellite,
      std::vector<archive::CoefficientSetRow>* sets) override {
    return inner_.coefficientSets(satellite, sets);
  }
  Outcome summaries(std::vector<archive::SatelliteSummary>* rows) override {
    return inner_.summaries(rows);
  }
  Outcome heldReceptions(int64_t satellite,
                         std::vector<archive::HeldReception>* rows) override {
    return inner_.heldReceptions(satellite, rows);
  }

 private:
  archive::Store& inner_;
  int failures_;
  // The kind of failure to invent, fixed for the store's life; retryable_ is what the last commit
  // left behind.
  bool deadlock_;
  bool retryable_ = false;
  int commits_ = 0;
};

// `failures` and `retryable` set up the store; `written` and `commits` are what writeFile() should
// leave: whether the file got in, and how many commits it took.
struct RetryCase {
  const char* what;
  int failures;
  bool retryable;
  bool written;
  int commits;
};

TEST(PgWriterRetry, ADeadlockedFileIsTriedAgainFromTheFileAsRead) {
  const int32_t t = capture_builder::utcSeconds(1992, 4, 19, 11, 40, 0);
  capture_builder::CaptureBuilder capture;
  // Two tlm calls and one wod call: the counts of 2 frames and 1 raw WOD below come from these.
  capture.tlm("PACSAT", t, {{0, 1}, {1, 2}});
  capture.tlm("PACSAT", t + 60, {{0, 3}});
  // WOD without a list: kept raw, which a try takes out of the frames.
  capture.wod("PACSAT", {{t, "\x01\x02"}, {t + 60, "\x03\x04"}});
  const std::string bytes = capture.take();
  // With N for kWriteAttempts, N - 1 deadlocks leave the Nth commit to succeed, while N deadlocks
  // use up the limit, and N commits are counted in both. For the other failure a second commit
  // would have gone through, so a count of 1 shows that none was tried.
  const std::vector<RetryCase> cases = {
      {"one deadlock", 1, true, true, 2},
      {"deadlocks up to the last try", archive::kWriteAttempts - 1, true, true,
       archive::kWriteAttempts},
      {"deadlocks past the last try", archive::kWriteAttempts, true, false,
       archive::kWriteAttempts},
      {"another failure", 1, false, false, 1},
  };
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory and archive for each case, as the same bytes are written each time and would
    // otherwise already be known. Declared first, `dir` outlives the store in it.
    test_support::ScopedTempDir dir;
    auto inner = archive_test::openArchive(dir.file("a.sqlite"));
    ASSERT_NE(inner, nullptr);
    FailingCommits store(*inner, c.failures, c.retryable);
    archive::FileFrames frames;
    std::string error;
    archive::readFileFrames([&] { return archive::viewSource(bytes); }, &frames,
                            &error);
    ASSERT_EQ(error, "");
    archive::ReceptionRow row;
    row.content = archive::contentIdOf(bytes);
    row.station = "W1AW";
    row.name = "A.RAW";
    archive::ArchiveWriter writer(store);
    bool known = false;
    archive::WriteCounts counts;
    const Outcome outcome = writer.writeFile(row, frames, &known, &counts);
    EXPECT_EQ(outcome.ok(), c.written) << outcome.message();
    EXPECT_EQ(store.commits(), c.commits);
    std::vector<archive::SatelliteSummary> rows;
    ASSERT_TRUE(inner->summaries(&rows).ok());
    int64_t frames_in = 0;
    for (const auto& summary : rows) frames_in += summary.frames;
    int64_t raw = 0;
    // With no satellite in the archive there is nothing to ask about, and raw stays 0; otherwise
    // the single satellite is expected under id 1.
    if (!rows.empty()) {
      ASSERT_TRUE(inner->pendingWodCount(1, &raw).ok());
    }
    if (c.written) {
      EXPECT_EQ(frames_in, 2);
      // A later try that started from frames already emptied by the first would give 0 here.
      EXPECT_EQ(raw, 1);
      // Counts are those of the try that got in, not a sum: two tries still give 2, not 4.
      EXPECT_EQ(counts.new_frames, 2u);
      EXPECT_EQ(counts.raw_wod, 1u);
    } else {
      // A file that isn't written leaves neither frames nor raw WOD behind, whichever way its
      // commits failed.
      EXPECT_EQ(frames_in, 0);
      EXPECT_EQ(raw, 0);
    }
  }
}

}  // namespace
