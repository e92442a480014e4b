// The storage behind every command: one interface, so that a second
// database (a server shared by many stations) serves the same commands.
// The archive's logic (what is new, what is a conflict, how frames are
// chunked) lives above it in backend-neutral code; a backend stores and
// finds rows.
//
// Frames are kept in chunks: the records of one satellite and kind in
// time order, packed into one value (see chunk.h). Chunks of a satellite
// and kind never overlap in time. A reception is a file received by a
// station, with the frames it held kept as time ranges per satellite and
// kind.
#ifndef ARCHIVE_STORE_STORE_H_
#define ARCHIVE_STORE_STORE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/store/content_hash.h"
#include "archive/store/outcome.h"

namespace archive {

// The kinds of record kept, as stored.
enum class Kind : int { kTlm = 1, kStatus = 2, kWod = 3 };

inline constexpr int kSchemaVersion = 1;

struct ChunkRow {
  int64_t id = 0;
  int32_t first = 0;  // time of its first and last record
  int32_t last = 0;
  int64_t count = 0;  // records
  std::string data;   // packed records
};

struct ReceptionRow {
  ContentId content;  // size 0 and no hash while a live file is open
  std::string station;
  std::string name;
  int64_t imported = 0;  // Unix seconds
  uint64_t corrupt_data = 0;
  uint64_t frame_length = 0;
  uint64_t call_sign = 0;
  uint64_t frames = 0;      // frames and WOD records the file held
  uint64_t new_frames = 0;  // of them, not in the archive before
  uint64_t conflicts = 0;   // same time, other bytes
};

// The frames of one satellite and kind a reception held, as a range.
struct HeldRange {
  int64_t satellite = 0;
  Kind kind = Kind::kTlm;
  int32_t first = 0;
  int32_t last = 0;
  int64_t count = 0;
};

struct ChannelListRow {
  int64_t id = 0;
  std::vector<int> ids;
};

struct CoefficientSetRow {
  int64_t valid_from = 0;  // Unix seconds; INT64_MIN: from the beginning
  std::string text;        // the file's bytes
};

struct SatelliteSummary {
  std::string name;
  int64_t first = 0, last = 0;  // INT64_MAX / MIN when it has no frames
  int64_t frames = 0, wod_records = 0;
  int64_t receptions = 0, stations = 0, conflicts = 0;
};

struct HeldReception {
  int32_t first = 0, last = 0;
  int64_t count = 0;
  int64_t station = 0;
};

class Store {
 public:
  virtual ~Store() = default;

  // Write transactions: one per file. begin() waits for other writers.
  virtual Outcome begin() = 0;
  virtual Outcome commit() = 0;
  virtual void rollback() = 0;
  // Makes the statement running now, if any, fail soon; safe to call from
  // a signal handler or another thread.
  virtual void interrupt() = 0;
  // Where the archive is, for messages.
  virtual const std::string& name() const = 0;
  // The last failure was a deadlock or a serialization failure between
  // writers: the file's transaction may be tried again.
  virtual bool retryable() const { return false; }

  // Read or write, inside or outside a transaction. Ids are made when
  // missing (inside a transaction only).
  virtual Outcome satelliteId(std::string_view name, bool make,
                              std::optional<int64_t>* id) = 0;
  virtual Outcome satelliteNames(
      std::vector<std::pair<int64_t, std::string>>* names) = 0;

  virtual Outcome findReception(const ContentId& content, bool* found) = 0;
  virtual Outcome addReception(const ReceptionRow& row, int64_t* id) = 0;
  virtual Outcome updateReception(int64_t id, const ReceptionRow& row) = 0;
  virtual Outcome addHeld(int64_t reception, const HeldRange& range) = 0;
  // The content ids of every reception, for decoders to pass files over
  // without asking the writer.
  virtual Outcome allContentIds(std::vector<ContentId>* ids) = 0;

  // The chunksMeeting calls that come next, one per satellite and kind, in
  // that order: a server backend may lock and read them all in one round
  // trip. Only a hint: the calls must follow as if it had not come.
  struct MergeRange {
    int64_t satellite = 0;
    Kind kind = Kind::kTlm;
    int64_t from = 0, to = 0;
  };
  virtual Outcome expectMerges(const std::vector<MergeRange>& ranges) {
    (void)ranges;
    return Outcome::Ok();
  }
  // The file to be written after this transaction, told before its
  // commit: a server backend may begin the next one in the same round trip
  // (its lookup, its locks and its chunks' read). Only a hint: the calls
  // must follow as if it had not come, and the next file need not be it.
  struct NextFile {
    ContentId content;
    struct Range {
      std::string satellite;
      Kind kind = Kind::kTlm;
      int64_t from = 0, to = 0;
    };
    std::vector<Range> ranges;
    std::vector<std::string> lists;  // satellites it brings channel lists of
  };
  virtual void expectNextFile(const NextFile& next) { (void)next; }
  // Chunks of a satellite and kind whose time range meets [from, to].
  virtual Outcome chunksMeeting(int64_t satellite, Kind kind, int64_t from,
                                int64_t to, std::vector<ChunkRow>* chunks) = 0;
  virtual Outcome deleteChunk(int64_t id) = 0;
  virtual Outcome addChunk(int64_t satellite, Kind kind,
                           const ChunkRow& chunk) = 0;
  // Chunks in time order whose range meets [from, to), one at a time; the
  // callback returns false to stop. Reads without a transaction.
  virtual Outcome scanChunks(
      int64_t satellite, Kind kind, int64_t from, int64_t to,
      const std::function<bool(const ChunkRow&)>& visit) = 0;

  virtual Outcome conflictExists(int64_t satellite, Kind kind, int32_t time,
                                 std::string_view content, bool* found) = 0;
  virtual Outcome addConflict(int64_t satellite, Kind kind, int32_t time,
                              int64_t reception, std::string_view content) = 0;

  // A WOD channel list of a satellite: its id, made when new. `time` is
  // the latest time of the file that carried it, kept as the list's
  // latest time.
  virtual Outcome channelListId(int64_t satellite, const std::vector<int>& ids,
                                int32_t time, int64_t* id) = 0;
  // The list of the satellite whose latest time is the latest.
  virtual Outcome latestChannelList(int64_t satellite,
                                    std::optional<ChannelListRow>* list) = 0;
  virtual Outcome channelLists(int64_t satellite,
                               std::vector<ChannelListRow>* lists) = 0;

  // WOD frames kept raw until their satellite has a channel list.
  virtual Outcome addPendingWod(int64_t satellite, int64_t reception,
                                std::string_view frame) = 0;
  // Takes (and deletes) the satellite's raw WOD frames, in order.
  virtual Outcome takePendingWod(int64_t satellite,
                                 std::vector<std::string>* frames) = 0;
  virtual Outcome pendingWodCount(int64_t satellite, int64_t* count) = 0;

  // Coefficient sets, by satellite and the time they are valid from.
  virtual Outcome findCoefficients(int64_t satellite, int64_t valid_from,
                                   std::optional<std::string>* text) = 0;
  virtual Outcome putCoefficients(int64_t satellite, int64_t valid_from,
                                  std::string_view text) = 0;
  virtual Outcome coefficientSets(int64_t satellite,
                                  std::vector<CoefficientSetRow>* sets) = 0;

  virtual Outcome summaries(std::vector<SatelliteSummary>* rows) = 0;
  // The TLM and STATUS ranges of every reception of a satellite, by first.
  virtual Outcome heldReceptions(int64_t satellite,
                                 std::vector<HeldReception>* rows) = 0;
};

enum class OpenMode {
  kCreate,    // init: make the archive, or open it when it is there
  kWrite,     // import: make it when missing
  kReadOnly,  // list, passes, export: it must be there
};

struct StoreOptions {
  // A statement (or a wait for another writer) that runs longer fails
  // with kTempFail; 0: no limit.
  int64_t timeout_ms = 0;
};

// Opens the archive `target` names: a file path for SQLite, a
// postgresql:// or postgres:// URI or libpq key=value pairs for
// PostgreSQL.
Outcome openStore(const std::string& target, OpenMode mode,
                  std::unique_ptr<Store>* store,
                  const StoreOptions& options = StoreOptions());

}  // namespace archive

#endif  // ARCHIVE_STORE_STORE_H_
