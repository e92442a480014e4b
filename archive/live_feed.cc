/*
 * Gathers received frames into an in-memory capture and, at each flush, parses that buffer and
 * writes what it holds in one transaction. Opening commits the reception row first, since the
 * later writes need its id. A write works on copies of the list, the waiting WOD and the row, and
 * replaces the members only after the commit, so a failed one can be repeated from the same input.
 * Finishing writes the rest, then records the final file's name and content hash.
 */
#include "archive/live_feed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "archive/regular_file.h"
#include "archive/store/content_hash.h"
#include "core/capture/kiss.h"
#include "core/process/exit_code.h"

namespace archive {
namespace {

int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The hash is built while the file is read, and *id is set only once the whole read has succeeded.
Outcome contentOfFile(const std::string& path, ContentId* id) {
  ContentHasher hasher;
  Outcome outcome = readRegularFile(
      path, UINT64_MAX, "",
      [&](const char* bytes, size_t size) { hasher.add(bytes, size); });
  if (outcome.ok()) *id = hasher.finish();
  return outcome;
}

}  // namespace

Outcome LiveFeed::open(const std::string& db, const std::string& station,
                       const std::string& capture_name,
                       std::unique_ptr<LiveFeed>* feed) {
  std::unique_ptr<Store> store;
  Outcome outcome = openStore(db, OpenMode::kWrite, &store);
  if (!outcome.ok()) return outcome;
  return open(std::move(store), station, capture_name, feed);
}

Outcome LiveFeed::open(std::unique_ptr<Store> store, const std::string& station,
                       const std::string& capture_name,
                       std::unique_ptr<LiveFeed>* feed) {
  ReceptionRow row;
  row.station = station;
  row.name = capture_name;
  row.imported = nowSeconds();
  Outcome outcome = store->begin();
  if (!outcome.ok()) return outcome;
  int64_t id = 0;
  outcome = store->addReception(row, &id);
  if (outcome.ok()) outcome = store->commit();
  if (!outcome.ok()) {
    store->rollback();
    return outcome;
  }
  feed->reset(new LiveFeed(std::move(store), std::move(row), id));
  return Outcome::Ok();
}

// Both FENDs are added for each frame, so a frame of n bytes takes n + 2 and two neighbours have
// two FENDs between them.
void LiveFeed::addFrame(std::string_view frame) {
  pending_.push_back(static_cast<char>(core::kFend));
  pending_.append(frame);
  pending_.push_back(static_cast<char>(core::kFend));
}

Outcome LiveFeed::flush() { return write(false); }

Outcome LiveFeed::write(bool final) {
  // An empty buffer costs no transaction, but the last write must still run when WOD is waiting,
  // or those frames would be lost.
  if (pending_.empty() && !(final && !waiting_.empty())) return Outcome::Ok();
  FileFrames frames;
  std::string read_error;
  const std::string_view view = pending_;
  readFileFrames([&] { return viewSource(view); }, &frames, &read_error,
                 list_ ? &*list_ : nullptr);
  std::optional<ChannelListSeen> list = list_;
  std::vector<RawWodFrame> waiting = waiting_;
  // The first list found stays the pass's list: later batches start from list_ and do not look at
  // frames.lists.
  if (!list && !frames.lists.empty()) list = frames.lists.front();
  if (list) {
    if (!waiting.empty()) {
      // Read as the capture's first list reads them; their records join
      // the batch's.
      std::map<std::string, RecordSet> decoded;
      decodeRawWod(waiting, list->ids, 0, &decoded);
      for (auto& [satellite, set] : decoded) {
        RecordSet& into = frames.records[SatelliteKind{satellite, Kind::kWod}];
        for (size_t i = 0; i < set.size(); ++i) {
          const Record r = set.at(i);
          into.add(r.time, r.list, r.bytes);
        }
        // The waiting records were appended after the batch's own, so the set must be put in key
        // order again.
        into.sortByKey();
      }
      waiting.clear();
    }
    frames.wod_list = list;
  } else {
    // Without a list, this batch's raw WOD is taken out of the write and queued; the final write
    // puts the whole queue back as raw WOD.
    for (RawWodFrame& frame : frames.raw_wod)
      waiting.push_back(std::move(frame));
    frames.raw_wod.clear();
    if (final) {
      frames.raw_wod = std::move(waiting);
      waiting.clear();
    }
  }

  ReceptionRow row = row_;
  ArchiveWriter writer(*store_);
  WriteCounts counts;
  Outcome outcome = store_->begin();
  if (!outcome.ok()) return outcome;
  outcome = writer.addFrames(reception_id_, row, frames, &counts);
  if (outcome.ok()) outcome = store_->commit();
  if (!outcome.ok()) {
    store_->rollback();
    return outcome;
  }
  row_ = row;
  counts_.add(counts);
  list_ = list;
  waiting_ = std::move(waiting);
  pending_.clear();
  return Outcome::Ok();
}

Outcome LiveFeed::finish(const std::string& final_path) {
  // The frames go in before the content is recorded; the other order could mark the file as
  // imported with frames missing.
  Outcome outcome = write(true);
  if (!outcome.ok()) return outcome;
  ContentId content;
  outcome = contentOfFile(final_path, &content);
  if (!outcome.ok()) return outcome;
  outcome = store_->begin();
  if (!outcome.ok()) return outcome;
  bool known = false;
  outcome = store_->findReception(content, &known);
  ReceptionRow row = row_;
  row.name = final_path;
  // A file of the same content imported meanwhile already stands for it.
  if (!known) row.content = content;
  if (outcome.ok()) outcome = store_->updateReception(reception_id_, row);
  if (outcome.ok()) outcome = store_->commit();
  if (!outcome.ok()) {
    store_->rollback();
    return outcome;
  }
  row_ = row;
  return Outcome::Ok();
}

}  // namespace archive
