/*
 * Keeps the archive in one SQLite file behind the Store interface. openSqliteStore() hands out a
 * store only after open() has recognised the file or made a new archive in it. Most methods then
 * follow one path: statement() gives a cached prepared statement, which is reset, bound and
 * stepped, and done() or failure() turns the result code into an Outcome. Range reads of chunks
 * share scan(). Satellite and station ids are cached in memory, and rollback() empties those
 * caches because the rows behind them may be gone.
 */
#include "archive/sqlite/sqlite_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unordered_map>

#include "archive/sqlite/sqlite.h"
#include "archive/store/channel_ids.h"
#include "core/process/exit_code.h"

namespace archive {
namespace {

// "SDB1" marks the file as an archive of this program.
constexpr int kApplicationId = 0x53444231;

// Run once by open(), in the transaction that also sets the file's marks. The partial index on
// reception lets many rows have no hash, while a given hash and size can occur once. chunk_time
// serves both queries of scan(), which look up one satellite and kind by first time, and it
// refuses two chunks with the same start.
constexpr const char* kSchema = R"sql(
CREATE TABLE satellite(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
CREATE TABLE station(id INTEGER PRIMARY KEY, call TEXT NOT NULL UNIQUE);
CREATE TABLE reception(
  id INTEGER PRIMARY KEY,
  size INTEGER NOT NULL,
  hash BLOB,
  station INTEGER NOT NULL,
  name TEXT NOT NULL,
  imported INTEGER NOT NULL,
  corrupt_data INTEGER NOT NULL,
  frame_length INTEGER NOT NULL,
  call_sign INTEGER NOT NULL,
  frames INTEGER NOT NULL,
  new_frames INTEGER NOT NULL,
  conflicts INTEGER NOT NULL);
CREATE UNIQUE INDEX reception_content ON reception(hash, size)
  WHERE hash IS NOT NULL;
CREATE TABLE held(
  reception INTEGER NOT NULL,
  satellite INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  first INTEGER NOT NULL,
  last INTEGER NOT NULL,
  count INTEGER NOT NULL,
  PRIMARY KEY(satellite, first, reception, kind)) WITHOUT ROWID;
CREATE TABLE chunk(
  id INTEGER PRIMARY KEY,
  satellite INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  first INTEGER NOT NULL,
  last INTEGER NOT NULL,
  count INTEGER NOT NULL,
  data BLOB NOT NULL);
CREATE UNIQUE INDEX chunk_time ON chunk(satellite, kind, first);
CREATE TABLE conflict(
  id INTEGER PRIMARY KEY,
  satellite INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  time INTEGER NOT NULL,
  reception INTEGER NOT NULL,
  content BLOB NOT NULL);
CREATE INDEX conflict_key ON conflict(satellite, kind, time);
CREATE TABLE channel_list(
  id INTEGER PRIMARY KEY,
  satellite INTEGER NOT NULL,
  ids TEXT NOT NULL,
  latest INTEGER NOT NULL,
  UNIQUE(satellite, ids));
CREATE TABLE pending_wod(
  id INTEGER PRIMARY KEY,
  satellite INTEGER NOT NULL,
  reception INTEGER NOT NULL,
  frame BLOB NOT NULL);
CREATE INDEX pending_satellite ON pending_wod(satellite);
CREATE TABLE coefficients(
  satellite INTEGER NOT NULL,
  valid_from INTEGER NOT NULL,
  text BLOB NOT NULL,
  PRIMARY KEY(satellite, valid_from));
)sql";

// The slash is kept so that a file in the root gives "/" and not an empty string: "data/a.db"
// gives "data/", "/a.db" gives "/", and a bare "a.db" gives ".".
std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// The journal beside the archive must be writable too.
bool directoryWritable(const std::string& path) {
  return ::access(directoryOf(path).c_str(), W_OK) == 0;
}

// Percent-encodes a path for a file: URI. A bare '?' or '#' would end the path and a bare '%'
// would start an escape; blanks, control bytes and bytes from 0x7F up are encoded too. "a b?"
// becomes "a%20b%3F". The cast to unsigned keeps u >> 4 between 0 and 15 for high bytes.
std::string uriEscaped(const std::string& path) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '%' || c == '?' || c == '#' || u < 0x21 || u >= 0x7F) {
      out += '%';
      out += kDigits[u >> 4];
      out += kDigits[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// One connection with its statements and id caches. open() must succeed before the other methods
// are used. The connection is opened without SQLite's own mutex, so one thread at a time may work
// with it. Each statement exists once: calling a method again while its statement is still being
// stepped would restart it.
class SqliteStore : public Store {
 public:
  SqliteStore(std::string path, int64_t busy_timeout_ms)
      : path_(std::move(path)), busy_timeout_ms_(busy_timeout_ms) {}

  Outcome open(OpenMode mode);

  Outcome begin() override {
    // IMMEDIATE takes the write lock now, so a competing writer shows up here, after the busy
    // timeout, and not at the first write halfway through an import.
    if (db_.exec("BEGIN IMMEDIATE") != SQLITE_OK) return failure();
    return Outcome::Ok();
  }
  Outcome commit() override {
    if (db_.exec("COMMIT") != SQLITE_OK) {
      // The error is read before the rollback, whose own result would replace it on the
      // connection. A COMMIT that fails as busy leaves the transaction open, hence the rollback.
      Outcome outcome = failure();
      rollback();
      return outcome;
    }
    return Outcome::Ok();
  }
  void rollback() override {
    // Autocommit is off exactly while a transaction is open. SQLite ends the transaction by itself
    // on some errors, such as a full disk, and a ROLLBACK would then fail.
    if (!sqlite3_get_autocommit(db_.handle())) db_.exec("ROLLBACK");
    // Ids made in the transaction are gone with it.
    satellite_ids_.clear();
    station_ids_.clear();
  }
  // Makes a running statement stop with SQLITE_INTERRUPT, which failure() turns into an exit code.
  void interrupt() override { sqlite3_interrupt(db_.handle()); }
  const std::string& name() const override { return path_; }

  // Answers from the cache where it can. A name that is not found, with make false, gives Ok and
  // an empty id; that miss is not cached, so a satellite added later is still found.
  Outcome satelliteId(std::string_view name, bool make,
                      std::optional<int64_t>* id) override {
    // Satellites are never removed: an id once seen stays.
    const auto known = satellite_ids_.find(std::string(name));
    if (known != satellite_ids_.end()) {
      *id = known->second;
      return Outcome::Ok();
    }
    Outcome outcome = lookUpSatellite(name, make, id);
    if (outcome.ok() && id->has_value()) {
      satellite_ids_.emplace(std::string(name), **id);
    }
    return outcome;
  }

  Outcome lookUpSatellite(std::string_view name, bool make,
                          std::optional<int64_t>* id) {
    SqliteStatement& find =
        statement(kFindSatellite, "SELECT id FROM satellite WHERE name=?");
    find.reset().bind(1, name);
    int rc = find.step();
    if (rc == SQLITE_ROW) {
      *id = find.integer(0);
      // The id has been copied out, so the row can go; a statement left on a row would keep its
      // read transaction open.
      find.reset();
      return Outcome::Ok();
    }
    find.reset();
    if (rc != SQLITE_DONE) return failure();
    // From here the satellite is known to be missing, which is no error: the caller sees an empty
    // id unless it asked for one to be made.
    id->reset();
    if (!make) return Outcome::Ok();
    SqliteStatement& add =
        statement(kAddSatellite, "INSERT INTO satellite(name) VALUES(?)");
    add.reset().bind(1, name);
    // failure(add) reads the error and then resets, so the statement can be used again. After
    // success the new rowid is the id, because the id column is an INTEGER PRIMARY KEY.
    if (add.step() != SQLITE_DONE) return failure(add);
    add.reset();
    *id = sqlite3_last_insert_rowid(db_.handle());
    return Outcome::Ok();
  }

  Outcome satelliteNames(
      std::vector<std::pair<int64_t, std::string>>* names) override {
    SqliteStatement& all =
        statement(kSatellites, "SELECT id, name FROM satellite ORDER BY name");
    all.reset();
    names->clear();
    int rc;
    while ((rc = all.step()) == SQLITE_ROW) {
      names->emplace_back(all.integer(0), std::string(all.text(1)));
    }
    // rc is whatever ended the loop: SQLITE_DONE after the last row, otherwise an error, in which
    // case names may hold only part of the list.
    return done(all, rc);
  }

  // Looks for a reception with the same content. The hash is compared as the raw bytes of the
  // array, the form in which bindReception() stores it. Rows with a NULL hash never match, since
  // SQL equality with NULL is not true.
  Outcome findReception(const ContentId& content, bool* found) override {
    SqliteStatement& find = statement(
        kFindReception, "SELECT 1 FROM reception WHERE hash=? AND size=?");
    find.reset()
        .bindBlob(1, content.hash, sizeof content.hash)
        .bind(2, static_cast<int64_t>(content.size));
    const int rc = find.step();
    *found = rc == SQLITE_ROW;
    return done(find, rc == SQLITE_ROW ? SQLITE_DONE : rc);
  }

  Outcome addReception(const ReceptionRow& row, int64_t* id) override {
    int64_t station = 0;
    // The station comes first because the row needs its id. A call not seen before is inserted
    // here, so inside a transaction both rows stand or fall together.
    Outcome outcome = stationId(row.station, &station);
    if (!outcome.ok()) return outcome;
    SqliteStatement& add =
        statement(kAddReception,
                  "INSERT INTO reception(size, hash, station, name, imported, "
                  "corrupt_data, frame_length, call_sign, frames, new_frames, "
                  "conflicts) VALUES(?,?,?,?,?,?,?,?,?,?,?)");
    add.reset();
    bindReception(add, row, station);
    if (add.step() != SQLITE_DONE) return failure(add);
    add.reset();
    *id = sqlite3_last_insert_rowid(db_.handle());
    return Outcome::Ok();
  }

  // Rewrites every column but the id. The SET list keeps the column order of addReception(), so
  // bindReception() fills parameters 1 to 11 for both, and the id follows as 12. An id that
  // matches no row changes nothing and still gives Ok.
  Outcome updateReception(int64_t id, const ReceptionRow& row) override {
    int64_t station = 0;
    Outcome outcome = stationId(row.station, &station);
    if (!outcome.ok()) return outcome;
    SqliteStatement& update = statement(
        kUpdateReception,
        "UPDATE reception SET size=?, hash=?, station=?, name=?, imported=?, "
        "corrupt_data=?, frame_length=?, call_sign=?, frames=?, "
        "new_frames=?, conflicts=? WHERE id=?");
    update.reset();
    bindReception(update, row, station);
    update.bind(12, id);
    if (update.step() != SQLITE_DONE) return failure(update);
    update.reset();
    return Outcome::Ok();
  }

  // The primary key allows one row per satellite, first time, reception and kind; a second one is
  // an error, not an update.
  Outcome addHeld(int64_t reception, const HeldRange& range) override {
    SqliteStatement& add = statement(
        kAddHeld,
        "INSERT INTO held(reception, satellite, kind, first, last, count) "
        "VALUES(?,?,?,?,?,?)");
    add.reset()
        .bind(1, reception)
        .bind(2, range.satellite)
        .bind(3, static_cast<int64_t>(range.kind))
        .bind(4, range.first)
        .bind(5, range.last)
        .bind(6, range.count);
    return done(add, add.step());
  }

  Outcome allContentIds(std::vector<ContentId>* ids) override {
    SqliteStatement& all = statement(
        kAllContent, "SELECT size, hash FROM reception WHERE hash IS NOT NULL");
    all.reset();
    ids->clear();
    int rc;
    while ((rc = all.step()) == SQLITE_ROW) {
      ContentId id;
      id.size = static_cast<uint64_t>(all.integer(0));
      const std::string_view hash = all.blob(1);
      // The length is tested before the copy so that memcpy cannot read past a shorter blob.
      if (hash.size() == sizeof id.hash) {
        std::memcpy(id.hash, hash.data(), sizeof id.hash);
      }
      ids->push_back(id);
    }
    return done(all, rc);
  }

  // Takes a closed range, both ends included, unlike scanChunks(). Chunks come back whole, even
  // where they reach outside the range. scan() refills a single row between visits, so each one is
  // copied here.
  Outcome chunksMeeting(int64_t satellite, Kind kind, int64_t from, int64_t to,
                        std::vector<ChunkRow>* chunks) override {
    chunks->clear();
    return scan(satellite, kind, from, to, [&](const ChunkRow& row) {
      chunks->push_back(row);
      return true;
    });
  }

  Outcome deleteChunk(int64_t id) override {
    SqliteStatement& drop =
        statement(kDeleteChunk, "DELETE FROM chunk WHERE id=?");
    drop.reset().bind(1, id);
    return done(drop, drop.step());
  }

  // Only an equal first time is refused, by the unique index. Other overlaps are not tested for,
  // yet scan() relies on there being none, so a caller that merges records must delete the old
  // chunks before adding the new. The data is bound without a copy and stays alive because done()
  // resets the statement before this returns.
  Outcome addChunk(int64_t satellite, Kind kind,
                   const ChunkRow& chunk) override {
    SqliteStatement& add = statement(
        kAddChunk,
        "INSERT INTO chunk(satellite, kind, first, last, count, data) "
        "VALUES(?,?,?,?,?,?)");
    add.reset()
        .bind(1, satellite)
        .bind(2, static_cast<int64_t>(kind))
        .bind(3, chunk.first)
        .bind(4, chunk.last)
        .bind(5, chunk.count)
        .bindBlob(6, chunk.data.data(), chunk.data.size());
    return done(add, add.step());
  }

  Outcome scanChunks(
      int64_t satellite, Kind kind, int64_t from, int64_t to,
      const std::function<bool(const ChunkRow&)>& visit) override {
    // [from, to) as the closed range the chunk test takes.
    if (to <= from) return Outcome::Ok();
    // Times are whole numbers, so 100 up to but not including 200 becomes 100 to 199. The visitor
    // gets whole chunks: one spanning 90 to 150 is passed with its records before 100, which the
    // visitor must skip itself. The test above also keeps to - 1 from underflowing.
    return scan(satellite, kind, from, to - 1, visit);
  }

  // Satellite, kind, time and content must all be equal, the content byte for byte. The
  // conflict_key index narrows the search to one time before contents are compared.
  Outcome conflictExists(int64_t satellite, Kind kind, int32_t time,
                         std::string_view content, bool* found) override {
    SqliteStatement& find = statement(
        kFindConflict,
        "SELECT 1 FROM conflict WHERE satellite=? AND kind=? AND time=? AND "
        "content=?");
    find.reset()
        .bind(1, satellite)
        .bind(2, static_cast<int64_t>(kind))
        .bind(3, time)
        .bindBlob(4, content.data(), content.size());
    const int rc = find.step();
    *found = rc == SQLITE_ROW;
    return done(find, rc == SQLITE_ROW ? SQLITE_DONE : rc);
  }

  // Adds without looking: the index on conflict is not unique, so equal content can be stored
  // twice. A caller that wants it once asks conflictExists() first.
  Outcome addConflict(int64_t satellite, Kind kind, int32_t time,
                      int64_t reception, std::string_view content) override {
    SqliteStatement& add = statement(
        kAddConflict,
        "INSERT INTO conflict(satellite, kind, time, reception, content) "
        "VALUES(?,?,?,?,?)");
    add.reset()
        .bind(1, satellite)
        .bind(2, static_cast<int64_t>(kind))
        .bind(3, time)
        .bind(4, reception)
        .bindBlob(5, content.data(), content.size());
    return done(add, add.step());
  }

  // Finds the id of a channel list, adding the list if it is new. Lists are matched by the text
  // idsText() makes of them. The row also remembers the latest time the list was seen, which
  // latestChannelList() sorts by.
  Outcome channelListId(int64_t satellite, const std::vector<int>& ids,
                        int32_t time, int64_t* id) override {
    const std::string text = idsText(ids);
    SqliteStatement& find = statement(
        kFindList,
        "SELECT id, latest FROM channel_list WHERE satellite=? AND ids=?");
    find.reset().bind(1, satellite).bind(2, text);
    int rc = find.step();
    if (rc == SQLITE_ROW) {
      *id = find.integer(0);
      const int64_t latest = find.integer(1);
      find.reset();
      // latest only moves forward, so files may be imported in any order. With latest at 500, a
      // time of 400 leaves it alone and a time of 600 raises it to 600.
      if (time <= latest) return Outcome::Ok();
      SqliteStatement& update =
          statement(kUpdateList, "UPDATE channel_list SET latest=? WHERE id=?");
      update.reset().bind(1, time).bind(2, *id);
      return done(update, update.step());
    }
    find.reset();
    if (rc != SQLITE_DONE) return failure();
    SqliteStatement& add = statement(
        kAddList,
        "INSERT INTO channel_list(satellite, ids, latest) VALUES(?,?,?)");
    add.reset().bind(1, satellite).bind(2, text).bind(3, time);
    if (add.step() != SQLITE_DONE) return failure(add);
    add.reset();
    *id = sqlite3_last_insert_rowid(db_.handle());
    return Outcome::Ok();
  }

  // Picks the list with the highest latest time; on a tie the higher id wins, so the answer does
  // not depend on how SQLite walks the table. A satellite without lists gives Ok and an empty
  // result.
  Outcome latestChannelList(int64_t satellite,
                            std::optional<ChannelListRow>* list) override {
    SqliteStatement& find =
        statement(kLatestList,
                  "SELECT id, ids FROM channel_list WHERE satellite=? "
                  "ORDER BY latest DESC, id DESC LIMIT 1");
    find.reset().bind(1, satellite);
    const int rc = find.step();
    list->reset();
    if (rc == SQLITE_ROW) {
      *list = ChannelListRow{find.integer(0), idsFrom(find.text(1))};
    }
    return done(find, rc == SQLITE_ROW ? SQLITE_DONE : rc);
  }

  Outcome channelLists(int64_t satellite,
                       std::vector<ChannelListRow>* lists) override {
    SqliteStatement& all = statement(
        kLists,
        "SELECT id, ids FROM channel_list WHERE satellite=? ORDER BY id");
    all.reset().bind(1, satellite);
    lists->clear();
    int rc;
    while ((rc = all.step()) == SQLITE_ROW) {
      lists->push_back(ChannelListRow{all.integer(0), idsFrom(all.text(1))});
    }
    return done(all, rc);
  }

  // Sets a frame aside for its satellite. takePendingWod() later hands the frames back in id
  // order.
  Outcome addPendingWod(int64_t satellite, int64_t reception,
                        std::string_view frame) override {
    SqliteStatement& add = statement(
        kAddPending,
        "INSERT INTO pending_wod(satellite, reception, frame) VALUES(?,?,?)");
    add.reset()
        .bind(1, satellite)
        .bind(2, reception)
        .bindBlob(3, frame.data(), frame.size());
    return done(add, add.step());
  }

  // Hands over the waiting frames and removes them. The DELETE covers the satellite's rows as a
  // whole, not just those read, so the call belongs inside a transaction: no other writer can then
  // slip a frame in between, and a rollback brings the frames back.
  Outcome takePendingWod(int64_t satellite,
                         std::vector<std::string>* frames) override {
    SqliteStatement& all = statement(
        kPending,
        "SELECT frame FROM pending_wod WHERE satellite=? ORDER BY id");
    all.reset().bind(1, satellite);
    frames->clear();
    int rc;
    while ((rc = all.step()) == SQLITE_ROW) {
      // blob() gives a view that lasts until the next step; the new string copies its bytes.
      frames->emplace_back(all.blob(0));
    }
    Outcome outcome = done(all, rc);
    // With nothing waiting, the DELETE is skipped.
    if (!outcome.ok() || frames->empty()) return outcome;
    SqliteStatement& drop =
        statement(kDropPending, "DELETE FROM pending_wod WHERE satellite=?");
    drop.reset().bind(1, satellite);
    return done(drop, drop.step());
  }

  Outcome pendingWodCount(int64_t satellite, int64_t* count) override {
    SqliteStatement& find = statement(
        kPendingCount, "SELECT count(*) FROM pending_wod WHERE satellite=?");
    find.reset().bind(1, satellite);
    const int rc = find.step();
    *count = rc == SQLITE_ROW ? find.integer(0) : 0;
    return done(find, rc == SQLITE_ROW ? SQLITE_DONE : rc);
  }

  // Matches valid_from exactly and does not fall back to an earlier set. No match gives Ok and an
  // empty text.
  Outcome findCoefficients(int64_t satellite, int64_t valid_from,
                           std::optional<std::string>* text) override {
    SqliteStatement& find = statement(
        kFindCoefficients,
        "SELECT text FROM coefficients WHERE satellite=? AND valid_from=?");
    find.reset().bind(1, satellite).bind(2, valid_from);
    const int rc = find.step();
    text->reset();
    if (rc == SQLITE_ROW) *text = std::string(find.blob(0));
    return done(find, rc == SQLITE_ROW ? SQLITE_DONE : rc);
  }

  // Satellite and valid_from form the primary key, so a second set for the same pair replaces the
  // first. The text is bound as a blob, which returns its bytes unchanged.
  Outcome putCoefficients(int64_t satellite, int64_t valid_from,
                          std::string_view text) override {
    SqliteStatement& put = statement(
        kPutCoefficients,
        "INSERT OR REPLACE INTO coefficients(satellite, valid_from, text) "
        "VALUES(?,?,?)");
    put.reset()
        .bind(1, satellite)
        .bind(2, valid_from)
        .bindBlob(3, text.data(), text.size());
    return done(put, put.step());
  }

  Outcome coefficientSets(int64_t satellite,
                          std::vector<CoefficientSetRow>* sets) override {
    SqliteStatement& all =
        statement(kCoefficientSets,
                  "SELECT valid_from, text FROM coefficients WHERE satellite=? "
                  "ORDER BY valid_from");
    all.reset().bind(1, satellite);
    sets->clear();
    int rc;
    while ((rc = all.step()) == SQLITE_ROW) {
      sets->push_back(
          CoefficientSetRow{all.integer(0), std::string(all.blob(1))});
    }
    return done(all, rc);
  }

  Outcome summaries(std::vector<SatelliteSummary>* rows) override {
    // The literal 3 must stay equal to the stored number of the kind counted in wod_records; the
    // other kinds make up frames and the time span. total() is used because it gives 0 where sum()
    // would give NULL for no rows. DISTINCT is needed since one reception can have several held
    // rows.
    SqliteStatement& all = statement(kSummaries, R"sql(
SELECT s.name,
  (SELECT min(first) FROM chunk c WHERE c.satellite=s.id AND c.kind<>3),
  (SELECT max(last) FROM chunk c WHERE c.satellite=s.id AND c.kind<>3),
  (SELECT total(count) FROM chunk c WHERE c.satellite=s.id AND c.kind<>3),
  (SELECT total(count) FROM chunk c WHERE c.satellite=s.id AND c.kind=3),
  (SELECT count(DISTINCT h.reception) FROM held h WHERE h.satellite=s.id),
  (SELECT count(DISTINCT r.station) FROM held h JOIN reception r
     ON r.id=h.reception WHERE h.satellite=s.id),
  (SELECT count(*) FROM conflict f WHERE f.satellite=s.id)
FROM satellite s ORDER BY s.name)sql");
    all.reset();
    rows->clear();
    int rc;
    while ((rc = all.step()) == SQLITE_ROW) {
      SatelliteSummary row;
      row.name = std::string(all.text(0));
      // min and max are NULL when there are no such chunks. The two extremes then form a reversed
      // span, which a caller taking minima and maxima over several rows can fold in without a
      // special case.
      row.first = all.isNull(1) ? INT64_MAX : all.integer(1);
      row.last = all.isNull(2) ? INT64_MIN : all.integer(2);
      row.frames = all.integer(3);
      row.wod_records = all.integer(4);
      row.receptions = all.integer(5);
      row.stations = all.integer(6);
      row.conflicts = all.integer(7);
      rows->push_back(std::move(row));
    }
    return done(all, rc);
  }

  Outcome heldReceptions(int64_t satellite,
                         std::vector<HeldReception>* rows) override {
    // Folds the held ranges of a reception into one row. Ranges of 100 to 200 with count 50 and
    // 150 to 300 with count 70 give 100 to 300 with count 120; gaps between ranges are not kept.
    // r.station needs no aggregate, because each row of a group joins the same reception.
    SqliteStatement& all = statement(kHeldReceptions, R"sql(
SELECT min(h.first), max(h.last), total(h.count), r.station
FROM held h JOIN reception r ON r.id=h.reception
WHERE h.satellite=? AND h.kind<>3
GROUP BY h.reception ORDER BY 1, 2)sql");
    all.reset().bind(1, satellite);
    rows->clear();
    int rc;
    while ((rc = all.step()) == SQLITE_ROW) {
      rows->push_back(HeldReception{static_cast<int32_t>(all.integer(0)),
                                    static_cast<int32_t>(all.integer(1)),
                                    all.integer(2), all.integer(3)});
    }
    return done(all, rc);
  }

 private:
  // Indexes into statements_. Each SQL text needs its own value, and kStatementCount must stay
  // last because it sizes the array.
  enum StatementId {
    kFindSatellite,
    kAddSatellite,
    kSatellites,
    kFindStation,
    kAddStation,
    kFindReception,
    kAddReception,
    kUpdateReception,
    kAddHeld,
    kAllContent,
    kChunkBefore,
    kChunksFrom,
    kDeleteChunk,
    kAddChunk,
    kFindConflict,
    kAddConflict,
    kFindList,
    kUpdateList,
    kAddList,
    kLatestList,
    kLists,
    kAddPending,
    kPending,
    kDropPending,
    kPendingCount,
    kFindCoefficients,
    kPutCoefficients,
    kCoefficientSets,
    kSummaries,
    kHeldReceptions,
    kStatementCount
  };

  // Each statement is prepared on first use and kept.
  SqliteStatement& statement(StatementId id, std::string_view sql) {
    // The text matters only while the slot is empty, so an id must come with the same SQL at each
    // use. If preparing fails, the slot stays invalid and the next call tries again.
    SqliteStatement& stmt = statements_[id];
    if (!stmt.valid()) stmt = db_.prepare(sql);
    return stmt;
  }

  // Unlike satelliteId() this adds an unknown name without being asked, so success means that id
  // is set.
  Outcome stationId(std::string_view call, int64_t* id) {
    const auto known = station_ids_.find(std::string(call));
    if (known != station_ids_.end()) {
      *id = known->second;
      return Outcome::Ok();
    }
    Outcome outcome = lookUpStation(call, id);
    if (outcome.ok()) station_ids_.emplace(std::string(call), *id);
    return outcome;
  }

  Outcome lookUpStation(std::string_view call, int64_t* id) {
    SqliteStatement& find =
        statement(kFindStation, "SELECT id FROM station WHERE call=?");
    find.reset().bind(1, call);
    const int rc = find.step();
    if (rc == SQLITE_ROW) {
      *id = find.integer(0);
      find.reset();
      return Outcome::Ok();
    }
    // rc keeps the result of the step, so the statement can be reset before the insert below.
    find.reset();
    if (rc != SQLITE_DONE) return failure();
    SqliteStatement& add =
        statement(kAddStation, "INSERT INTO station(call) VALUES(?)");
    add.reset().bind(1, call);
    if (add.step() != SQLITE_DONE) return failure(add);
    add.reset();
    *id = sqlite3_last_insert_rowid(db_.handle());
    return Outcome::Ok();
  }

  // Fills the eleven parameters that the INSERT and UPDATE of reception share, in column order.
  // The caller must reset the statement first and keep row alive until the statement is reset
  // again, since the hash is bound without a copy.
  static void bindReception(SqliteStatement& stmt, const ReceptionRow& row,
                            int64_t station) {
    stmt.bind(1, static_cast<int64_t>(row.content.size));
    // Size and hash all zero is taken as content not known, and is stored as NULL. The unique
    // index skips NULL hashes, so many such receptions can exist; stored as zeros, the second
    // would be refused.
    if (row.content.size == 0 && row.content.hash[0] == 0 &&
        row.content.hash[1] == 0) {
      stmt.bindNull(2);
    } else {
      stmt.bindBlob(2, row.content.hash, sizeof row.content.hash);
    }
    stmt.bind(3, station)
        .bind(4, row.name)
        .bind(5, row.imported)
        .bind(6, static_cast<int64_t>(row.corrupt_data))
        .bind(7, static_cast<int64_t>(row.frame_length))
        .bind(8, static_cast<int64_t>(row.call_sign))
        .bind(9, static_cast<int64_t>(row.frames))
        .bind(10, static_cast<int64_t>(row.new_frames))
        .bind(11, static_cast<int64_t>(row.conflicts));
  }

  // The chunks meeting [from, to] in time order: the one that begins at or
  // before `from` (chunks never overlap, so only the last such can reach
  // it), then those that begin inside.
  Outcome scan(int64_t satellite, Kind kind, int64_t from, int64_t to,
               const std::function<bool(const ChunkRow&)>& visit) {
    // Take chunks 0 to 99, 100 to 199 and 200 to 299 and a range of 150 to 250: this query finds
    // the chunk at 100, the later one the chunk at 200. A chunk starting exactly at from belongs
    // to this query, and the other uses first>? so that it is not visited twice. This query does
    // not look at to, so from must not lie after it.
    SqliteStatement& before = statement(
        kChunkBefore,
        "SELECT id, first, last, count, data FROM chunk WHERE satellite=? AND "
        "kind=? AND first<=? ORDER BY first DESC LIMIT 1");
    before.reset()
        .bind(1, satellite)
        .bind(2, static_cast<int64_t>(kind))
        .bind(3, from);
    int rc = before.step();
    ChunkRow row;
    // The nearest chunk may end before from, as 0 to 99 does for a range starting at 120; it is
    // then passed over.
    if (rc == SQLITE_ROW && before.integer(2) >= from) {
      // fill() copies the row, so the statement can be reset before the visit.
      fill(before, &row);
      before.reset();
      if (!visit(row)) return Outcome::Ok();
    } else {
      // No row, or one that ends too early, is not an error; other codes are returned before the
      // second query runs.
      Outcome outcome = done(before, rc == SQLITE_ROW ? SQLITE_DONE : rc);
      if (!outcome.ok()) return outcome;
    }
    // A visit runs no statement of this store.
    SqliteStatement& inside = statement(
        kChunksFrom,
        "SELECT id, first, last, count, data FROM chunk WHERE satellite=? AND "
        "kind=? AND first>? AND first<=? ORDER BY first");
    if (!inside.valid()) return failure();
    inside.reset()
        .bind(1, satellite)
        .bind(2, static_cast<int64_t>(kind))
        .bind(3, from)
        .bind(4, to);
    while ((rc = inside.step()) == SQLITE_ROW) {
      fill(inside, &row);
      // A visitor that returns false stops the scan early, which counts as success. The reset ends
      // the read that the unfinished statement still holds.
      if (!visit(row)) {
        inside.reset();
        return Outcome::Ok();
      }
    }
    return done(inside, rc);
  }

  // Column numbers follow the SELECT lists of scan(), so both queries must name the same columns
  // in the same order. assign() copies the blob, whose view ends with the next step or reset.
  static void fill(const SqliteStatement& stmt, ChunkRow* row) {
    row->id = stmt.integer(0);
    row->first = static_cast<int32_t>(stmt.integer(1));
    row->last = static_cast<int32_t>(stmt.integer(2));
    row->count = stmt.integer(3);
    row->data.assign(stmt.blob(4));
  }

  // Ends a statement's run. The reset releases its read transaction and also clears the bindings,
  // so no pointer to a caller's blob outlives the call.
  Outcome done(SqliteStatement& stmt, int rc) {
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) return failure(stmt);
    stmt.reset();
    return Outcome::Ok();
  }
  Outcome failure(SqliteStatement& stmt) {
    // The error is taken first, while the connection still describes the failed step.
    Outcome outcome = failure();
    stmt.reset();
    return outcome;
  }
  Outcome failure() const;

  std::string path_;
  int64_t busy_timeout_ms_;
  // Declared before statements_, so it is destroyed after them: the statements are finalized
  // before the connection closes.
  SqliteDb db_;
  SqliteStatement statements_[kStatementCount];
  // Both maps may hold ids from a transaction not yet committed, which is why rollback() clears
  // them.
  std::unordered_map<std::string, int64_t> satellite_ids_;
  std::unordered_map<std::string, int64_t> station_ids_;
};

// Turns the connection's latest error into an exit code and a message that begins with the path.
// It must run before another call on the connection replaces that error. Codes without a case of
// their own, such as a broken constraint, become kDataError.
Outcome SqliteStore::failure() const {
  const int rc = sqlite3_extended_errcode(db_.handle());
  const std::string why = db_.message();
  int code = core::exit_code::kDataError;
  // The low byte is the primary code and the bits above it give detail: 778, a failed write, masks
  // to 10, which is SQLITE_IOERR.
  switch (rc & 0xFF) {
    case SQLITE_FULL:
      code = ENOSPC;
      break;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN: {
      const int system = sqlite3_system_errno(db_.handle());
      // The system's errno tells more than SQLite's code; where none was recorded, EIO stands in.
      code = system > 0 ? system : EIO;
      break;
    }
    case SQLITE_READONLY:
      code = EACCES;
      break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      code = core::exit_code::kTempFail;
      break;
    case SQLITE_INTERRUPT:
      // The caller knows which signal; this is only the default.
      code = core::exit_code::signalled(2);
      break;
    case SQLITE_NOMEM:
      code = ENOMEM;
      break;
    default:
      break;
  }
  return Outcome::Fail(code, path_ + ": " + why);
}

// Goes from checks that touch nothing to steps that write: the path and its permissions, then the
// connection, then the marks inside the file, and last the journal mode and, for an empty file,
// the schema. Each refusal returns before the steps that write.
Outcome SqliteStore::open(OpenMode mode) {
  struct stat info;
  const bool exists = ::stat(path_.c_str(), &info) == 0;
  if (!exists && mode == OpenMode::kReadOnly) {
    return Outcome::Fail(core::exit_code::kNoInput,
                         path_ + ": no archive (satdb init makes one)");
  }
  if (exists && S_ISDIR(info.st_mode)) {
    return Outcome::Fail(EISDIR, path_ + ": is a directory, not an archive");
  }
  if (exists && !S_ISREG(info.st_mode)) {
    return Outcome::Fail(core::exit_code::kDataError,
                         path_ + ": not a regular file, not an archive");
  }
  const bool writing = mode != OpenMode::kReadOnly;
  if (writing && exists && ::access(path_.c_str(), W_OK) != 0) {
    return Outcome::Fail(errno, path_ + ": read-only (" + std::strerror(errno) +
                                    "), nothing imported");
  }
  if (writing && !directoryWritable(path_)) {
    return Outcome::Fail(errno, directoryOf(path_) + ": directory read-only (" +
                                    std::strerror(errno) +
                                    "), nothing imported");
  }
  int flags = SQLITE_OPEN_NOMUTEX;
  // A reading command also opens read-write where the file permits, since such a connection can
  // recover a log left behind by a writer. CREATE is added below for writers alone, so a reader
  // cannot bring a file into being.
  if (!writing && ::access(path_.c_str(), W_OK) != 0) {
    flags |= SQLITE_OPEN_READONLY;
  } else {
    flags |= SQLITE_OPEN_READWRITE;
  }
  if (writing && !exists) flags |= SQLITE_OPEN_CREATE;
  std::string name = path_;
  if (!writing && !directoryWritable(path_)) {
    // WAL needs its shared-memory file beside the archive; where none can
    // be made (read-only media) the archive is read as it stands.
    flags |= SQLITE_OPEN_URI;
    // With immutable=1 SQLite takes no locks and does not look for changes, so the file must stay
    // as it is while it is open. The escaping keeps a '?' in the path from starting the parameters
    // early.
    name = "file:" + uriEscaped(path_) + "?immutable=1";
  }
  // SQLite normally leaves a handle behind even when opening fails, and failure() reads the error
  // from it.
  if (db_.open(name, flags) != SQLITE_OK) return failure();
  sqlite3_extended_result_codes(db_.handle(), 1);
  sqlite3_busy_timeout(db_.handle(), static_cast<int>(busy_timeout_ms_));

  // Nothing is written before the file is known to be an archive, or
  // empty.
  int64_t version = 0;
  int64_t application = 0;
  int64_t objects = 0;
  {
    // Opening does not yet read the file; this is the first statement that does. The block
    // finalizes it at its end, so no read is still open when the journal mode is changed below.
    SqliteStatement read = db_.prepare(
        "SELECT (SELECT user_version FROM pragma_user_version), "
        "(SELECT application_id FROM pragma_application_id), "
        "(SELECT count(*) FROM sqlite_schema)");
    if (!read.valid()) {
      const int rc = sqlite3_errcode(db_.handle());
      if (rc == SQLITE_NOTADB) {
        return Outcome::Fail(core::exit_code::kDataError,
                             path_ + ": not a satdb archive (" + db_.message() +
                                 "), left as it is");
      }
      return failure();
    }
    const int rc = read.step();
    if (rc != SQLITE_ROW) {
      // A file that is not a database can show itself while preparing or only at the step, so both
      // places test for it and give the same message.
      if ((sqlite3_errcode(db_.handle()) & 0xFF) == SQLITE_NOTADB) {
        return Outcome::Fail(core::exit_code::kDataError,
                             path_ + ": not a satdb archive (" + db_.message() +
                                 "), left as it is");
      }
      return failure();
    }
    version = read.integer(0);
    application = read.integer(1);
    objects = read.integer(2);
  }
  // All three must be zero. A database with tables but no application id belongs to some other
  // program and is refused below, and so is one that has just its version set.
  const bool empty = objects == 0 && version == 0 && application == 0;
  if (!empty && application != kApplicationId) {
    return Outcome::Fail(core::exit_code::kDataError,
                         path_ + ": not a satdb archive, left as it is");
  }
  if (version > kSchemaVersion) {
    return Outcome::Fail(core::exit_code::kDataError,
                         path_ + ": made by a newer satdb (schema " +
                             std::to_string(version) + ", this one knows " +
                             std::to_string(kSchemaVersion) +
                             "), left as it is");
  }
  if (empty && !writing) {
    return Outcome::Fail(core::exit_code::kNoInput,
                         path_ +
                             ": an empty file, no archive yet (satdb "
                             "init makes one)");
  }
  if (writing) {
    // Changing to WAL writes to the file and cannot be done inside a transaction, so it follows
    // the checks and precedes BEGIN.
    if (db_.exec("PRAGMA journal_mode=WAL") != SQLITE_OK) return failure();
  }
  // In WAL mode this syncs at checkpoints instead of at each commit: a power cut can lose the
  // latest commits but leaves the file consistent. The setting belongs to the connection, so it is
  // made at each open.
  db_.exec("PRAGMA synchronous=NORMAL");
  // The chunks a file meets are read again and again: keep them in memory
  // rather than ask the kernel for each page. Reading commands pass over
  // each page once, and keep their memory small.
  if (writing) db_.exec("PRAGMA cache_size=-65536");
  if (empty) {
    if (db_.exec("BEGIN IMMEDIATE") != SQLITE_OK) return failure();
    // Another process may have made it meanwhile.
    SqliteStatement again = db_.prepare("SELECT count(*) FROM sqlite_schema");
    // The earlier count was read without a lock. Now that the write lock is held, this one stays
    // true until the commit.
    if (!again.valid() || again.step() != SQLITE_ROW) {
      Outcome outcome = failure();
      rollback();
      return outcome;
    }
    const bool still_empty = again.integer(0) == 0;
    // The assignment swaps the running query into a temporary that finalizes it at once, so no
    // read is under way while the tables are made.
    again = SqliteStatement();
    if (still_empty) {
      // Both marks are written in the transaction that makes the tables. Other processes therefore
      // see an empty file or a finished archive, never tables without an application id, which
      // open() would refuse.
      const std::string marks =
          "PRAGMA application_id=" + std::to_string(kApplicationId) +
          "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
      if (db_.exec(kSchema) != SQLITE_OK ||
          db_.exec(marks.c_str()) != SQLITE_OK) {
        Outcome outcome = failure();
        rollback();
        return outcome;
      }
    }
    // If another process made the archive first, this commits an empty transaction and just
    // releases the lock.
    return commit();
  }
  return Outcome::Ok();
}

}  // namespace

// On failure *store is left as it was, and the half-opened store closes its connection as it goes
// out of scope.
Outcome openSqliteStore(const std::string& path, OpenMode mode,
                        std::unique_ptr<Store>* store,
                        int64_t busy_timeout_ms) {
  auto sqlite = std::make_unique<SqliteStore>(path, busy_timeout_ms);
  Outcome outcome = sqlite->open(mode);
  if (!outcome.ok()) return outcome;
  *store = std::move(sqlite);
  return Outcome::Ok();
}

}  // namespace archive
