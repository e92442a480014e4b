/*
 * Writes a file's decoded frames to the store and tries again when another writer got in the way.
 * writeFile calls writeOnce, which opens a transaction, looks for a reception of the same content,
 * adds the reception row, hands the frames to addFrames and commits. addFrames settles channel
 * lists first, since raw WOD frames can only be decoded with one, and then passes the record sets
 * to mergeSet. mergeSet compares a set with the stored chunks and rewrites just the chunks that
 * gain records. The set must be in key order throughout: its first and last records are taken as
 * its time range, and the merges walk it once, forward.
 */
#include "archive/archive_writer.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#include "archive/store/stop_signals.h"
#include "core/process/exit_code.h"

namespace archive {
namespace {

// The id is read from `found` without a check, so this relies on satelliteId filling it whenever
// it succeeds with true passed.
Outcome satelliteOf(Store& store, const std::string& name, int64_t* id) {
  std::optional<int64_t> found;
  Outcome outcome = store.satelliteId(name, true, &found);
  if (outcome.ok()) *id = *found;
  return outcome;
}

// Whether every record of `set` is in `chunks` as it is, read in one pass
// without a copy: the common case of a station's file whose frames
// another station brought first.
bool allHeld(Kind kind, const std::vector<ChunkRow>& chunks,
             const RecordSet& set) {
  // Both sides are walked forward once, so the chunks and the set must be in key order. With keys
  // 10, 20, 30 held, incoming 20 and 30 pass: 10 is stepped over and the others match. An incoming
  // 25 stops at 30, whose key differs, and the answer is false.
  size_t c = 0;
  ChunkReader reader(chunks.empty() ? std::string_view() : chunks[0].data);
  Record held;
  bool have = reader.next(&held);
  for (size_t j = 0; j < set.size(); ++j) {
    const Record incoming = set.at(j);
    for (;;) {
      // Moves on to the next chunk that yields a record, stepping over chunks that give none. With
      // no chunks at all, `have` stays false and the first incoming record ends the search.
      while (!have && ++c < chunks.size()) {
        reader = ChunkReader(chunks[c].data);
        have = reader.next(&held);
      }
      if (!have) return false;
      if (!keyBefore(held, incoming)) break;
      have = reader.next(&held);
    }
    // The held record is not advanced after a match, so a second incoming record of the same key
    // is compared with it too. A false answer is not yet a conflict; it only sends mergeSet
    // through the full merge.
    if (!sameKey(held, incoming) ||
        identityOf(kind, held.bytes) != identityOf(kind, incoming.bytes)) {
      return false;
    }
  }
  return true;
}

}  // namespace

Outcome ArchiveWriter::writeFile(const ReceptionRow& reception,
                                 FileFrames& frames, bool* known,
                                 WriteCounts* counts) {
  // A try takes raw WOD out of the file's frames and decodes it into
  // their WOD records: what a retry needs back is kept aside.
  std::vector<RawWodFrame> raw;
  // Copied only when there are raw frames. Without them a failed try changes nothing in `frames`
  // but the list ids of WOD records, and the next try sets those again.
  std::map<SatelliteKind, RecordSet> wod;
  if (!frames.raw_wod.empty()) {
    raw = frames.raw_wod;
    for (const auto& [key, set] : frames.records) {
      if (key.kind == Kind::kWod) wod.emplace(key, set);
    }
  }
  for (int attempt = 1;; ++attempt) {
    // Fresh for each try, so what a rolled-back try counted never reaches the caller's totals.
    WriteCounts file;
    Outcome outcome = writeOnce(reception, frames, known, &file);
    if (outcome.ok()) {
      if (counts != nullptr) counts->add(file);
      return outcome;
    }
    // With kWriteAttempts at 4, a failure that may be retried on tries 1 to 3 goes round again;
    // that of the fourth is returned.
    if (!store_.retryable() || attempt >= kWriteAttempts) return outcome;
    if (!raw.empty()) {
      frames.raw_wod = raw;
      // The WOD sets must go before the copies are put back, because insert leaves an entry that
      // is already there as it is. Otherwise the records decoded in the failed try would stay,
      // with a list id from a transaction that was undone.
      std::erase_if(frames.records, [](const auto& entry) {
        return entry.first.kind == Kind::kWod;
      });
      frames.records.insert(wod.begin(), wod.end());
    }
  }
}

// One try of the whole file. A file already known ends with an Ok outcome, `*known` true and the
// counts untouched, so callers must look at `*known` to tell it from a file written now.
Outcome ArchiveWriter::writeOnce(const ReceptionRow& reception,
                                 FileFrames& frames, bool* known,
                                 WriteCounts* counts) {
  *known = false;
  Outcome outcome = store_.begin();
  if (!outcome.ok()) return outcome;
  // Ends the transaction but hands back the first failure, not the result of the rollback.
  // writeFile asks retryable() only after this has run.
  auto fail = [&](Outcome failed) {
    store_.rollback();
    return failed;
  };
  outcome = store_.findReception(reception.content, known);
  if (!outcome.ok()) return fail(outcome);
  if (*known) {
    store_.rollback();
    return Outcome::Ok();
  }
  // addFrames adds its counts to the row it is given, so it gets a copy; a retry then starts from
  // the caller's own numbers.
  ReceptionRow row = reception;
  int64_t id = 0;
  outcome = store_.addReception(row, &id);
  if (!outcome.ok()) return fail(outcome);
  outcome = addFrames(id, row, frames, counts);
  if (!outcome.ok()) return fail(outcome);
  // A stop that came while no statement ran: the file is not to be in.
  if (StopSignals::pending() != 0) {
    // The message is left empty, so the stop is reported by its exit code alone.
    return fail(Outcome::Fail(
        core::exit_code::signalled(StopSignals::pending()), std::string()));
  }
  // Told just before the commit, since the store may begin on the next file along with it.
  if (next_) store_.expectNextFile(*next_);
  return store_.commit();
}

// Describes a file by the time range of each set and the satellites of its lists. Raw WOD frames
// give no range here, as their records are not decoded yet.
Store::NextFile ArchiveWriter::nextFileOf(const ContentId& content,
                                          const FileFrames& frames) {
  Store::NextFile next;
  next.content = content;
  for (const auto& [key, set] : frames.records) {
    // An empty set has no first or last record to take a range from.
    if (set.empty()) continue;
    next.ranges.push_back(Store::NextFile::Range{
        key.satellite, key.kind, set.at(0).time, set.at(set.size() - 1).time});
  }
  for (const ChannelListSeen& list : frames.lists) {
    next.lists.push_back(list.satellite);
  }
  if (frames.wod_list) next.lists.push_back(frames.wod_list->satellite);
  return next;
}

// The order of the steps matters: lists, then this file's raw frames, then frames waiting from
// earlier files, then the merges. Raw frames are moved out of `frames` and decoded records are
// added to it, so after a failure it can't simply be passed in again; writeFile restores it from
// its copies.
Outcome ArchiveWriter::addFrames(int64_t reception_id, ReceptionRow& reception,
                                 FileFrames& frames, WriteCounts* counts) {
  WriteCounts file;
  Outcome outcome;
  // Every list the file carried; the satellites that got one may have raw
  // WOD frames waiting for it.
  std::map<int64_t, std::pair<int64_t, std::vector<int>>> arrived;
  for (const ChannelListSeen& list : frames.lists) {
    int64_t satellite = 0;
    outcome = satelliteOf(store_, list.satellite, &satellite);
    if (!outcome.ok()) return outcome;
    int64_t list_id = 0;
    outcome =
        store_.channelListId(satellite, list.ids, frames.latest_time, &list_id);
    if (!outcome.ok()) return outcome;
    // The first list of a satellite is kept for decoding waiting frames. Later lists of the same
    // satellite are still stored above, but do not replace it here.
    arrived.try_emplace(satellite, list_id, list.ids);
  }
  if (frames.wod_list) {
    int64_t satellite = 0;
    outcome = satelliteOf(store_, frames.wod_list->satellite, &satellite);
    if (!outcome.ok()) return outcome;
    int64_t list_id = 0;
    const auto found = arrived.find(satellite);
    if (found != arrived.end() &&
        found->second.second == frames.wod_list->ids) {
      list_id = found->second.first;  // the file's first list, made above
    } else {
      outcome = store_.channelListId(satellite, frames.wod_list->ids,
                                     frames.latest_time, &list_id);
      if (!outcome.ok()) return outcome;
    }
    // Has to run before the raw frames are decoded below, so that records decoded from those keep
    // the id of the list that read them.
    for (auto& [key, set] : frames.records) {
      if (key.kind == Kind::kWod) set.setList(static_cast<uint32_t>(list_id));
    }
  }

  // WOD frames without a list of their file: the satellite's latest list
  // reads them, or they wait raw for one.
  std::map<std::string, std::vector<RawWodFrame>> raw_by_satellite;
  // Grouped by name so that the satellite and its latest list are looked up once per group, not
  // once per frame.
  for (RawWodFrame& frame : frames.raw_wod) {
    raw_by_satellite[frame.satellite].push_back(std::move(frame));
  }
  frames.raw_wod.clear();
  for (auto& [name, raw] : raw_by_satellite) {
    int64_t satellite = 0;
    outcome = satelliteOf(store_, name, &satellite);
    if (!outcome.ok()) return outcome;
    std::optional<ChannelListRow> latest;
    outcome = store_.latestChannelList(satellite, &latest);
    if (!outcome.ok()) return outcome;
    if (!latest) {
      // Without a list the frames are stored as bytes under this reception. They count as raw_wod
      // and not as frames, because the number of records in them is not known yet.
      for (const RawWodFrame& frame : raw) {
        outcome = store_.addPendingWod(satellite, reception_id, frame.bytes);
        if (!outcome.ok()) return outcome;
      }
      file.raw_wod += raw.size();
      continue;
    }
    std::map<std::string, RecordSet> decoded;
    decodeRawWod(raw, latest->ids, static_cast<uint32_t>(latest->id), &decoded);
    for (auto& [satellite_name, set] : decoded) {
      // The file may already have a WOD set for this satellite, so the decoded records are added
      // to it, or to a new empty one.
      RecordSet& into =
          frames.records[SatelliteKind{satellite_name, Kind::kWod}];
      for (size_t i = 0; i < set.size(); ++i) {
        const Record r = set.at(i);
        into.add(r.time, r.list, r.bytes);
      }
      // Records were appended at the end, so key order is restored before the ranges and merges
      // below rely on it.
      into.sortByKey();
    }
  }
  // Raw frames of earlier files that a list of this file can read now.
  for (const auto& [satellite, list] : arrived) {
    std::vector<std::string> waiting;
    outcome = store_.takePendingWod(satellite, &waiting);
    if (!outcome.ok()) return outcome;
    if (waiting.empty()) continue;
    std::vector<RawWodFrame> raw;
    raw.reserve(waiting.size());
    for (std::string& bytes : waiting) {
      // The satellite name is left blank; the owner of the records is taken from the names
      // decodeRawWod returns.
      raw.push_back(RawWodFrame{std::string(), std::move(bytes)});
    }
    std::map<std::string, RecordSet> decoded;
    decodeRawWod(raw, list.second, static_cast<uint32_t>(list.first), &decoded);
    for (auto& [satellite_name, set] : decoded) {
      int64_t owner = 0;
      outcome = satelliteOf(store_, satellite_name, &owner);
      if (!outcome.ok()) return outcome;
      // Counted as frames of no file: they were counted raw before.
      WriteCounts late;
      outcome = mergeSet(owner, Kind::kWod, set, reception_id, &late);
      if (!outcome.ok()) return outcome;
    }
  }

  // The store is told all the ranges before the first merge asks for chunks. Empty sets are
  // skipped here just as in the merge loop, so both cover the same sets.
  std::vector<Store::MergeRange> ranges;
  for (const auto& [key, set] : frames.records) {
    if (set.empty()) continue;
    int64_t satellite = 0;
    outcome = satelliteOf(store_, key.satellite, &satellite);
    if (!outcome.ok()) return outcome;
    ranges.push_back(Store::MergeRange{satellite, key.kind, set.at(0).time,
                                       set.at(set.size() - 1).time});
  }
  outcome = store_.expectMerges(ranges);
  if (!outcome.ok()) return outcome;
  for (const auto& [key, set] : frames.records) {
    if (set.empty()) continue;
    int64_t satellite = 0;
    outcome = satelliteOf(store_, key.satellite, &satellite);
    if (!outcome.ok()) return outcome;
    outcome = mergeSet(satellite, key.kind, set, reception_id, &file);
    if (!outcome.ok()) return outcome;
    // The range records what this reception carried, not what was new. If 3 of 5 records were in
    // the archive before, the count here is 5 while new_frames grows by 2.
    outcome = store_.addHeld(reception_id,
                             HeldRange{satellite, key.kind, set.at(0).time,
                                       set.at(set.size() - 1).time,
                                       static_cast<int64_t>(set.size())});
    if (!outcome.ok()) return outcome;
  }
  // Added rather than assigned, because a live capture calls this several times with the same row.
  // The damage in `frames` must therefore be that of this call alone.
  reception.corrupt_data += frames.damage.corrupt_data;
  reception.frame_length += frames.damage.frame_length;
  reception.call_sign += frames.damage.call_sign;
  reception.frames += file.frames;
  reception.new_frames += file.new_frames;
  reception.conflicts += file.conflicts;
  outcome = store_.updateReception(reception_id, reception);
  if (!outcome.ok()) return outcome;
  if (counts != nullptr) counts->add(file);
  return Outcome::Ok();
}

Outcome ArchiveWriter::mergeSet(int64_t satellite, Kind kind,
                                const RecordSet& set, int64_t reception,
                                WriteCounts* counts) {
  // The set must not be empty.
  const int32_t lo = set.at(0).time;
  const int32_t hi = set.at(set.size() - 1).time;
  std::vector<ChunkRow> chunks;
  Outcome outcome = store_.chunksMeeting(satellite, kind, lo, hi, &chunks);
  if (!outcome.ok()) return outcome;
  if (allHeld(kind, chunks, set)) {
    counts->frames += set.size();
    return Outcome::Ok();
  }
  std::vector<Record> existing;
  // Chunk c's records are existing[chunk_begin[c] .. chunk_begin[c + 1]).
  std::vector<size_t> chunk_begin;
  // The stored counts only size the reservation; the chunk borders below come from the records
  // really read.
  size_t held = 0;
  for (const ChunkRow& chunk : chunks) held += static_cast<size_t>(chunk.count);
  existing.reserve(held);
  for (const ChunkRow& chunk : chunks) {
    chunk_begin.push_back(existing.size());
    ChunkReader reader(chunk.data);
    Record record;
    while (reader.next(&record)) existing.push_back(record);
  }
  // A closing entry, so that the last chunk also has an end at chunk_begin[c + 1].
  chunk_begin.push_back(existing.size());

  // New records, in key order; the first received of each key.
  std::vector<Record> added;
  // The alternatives of one key met in this file, so that a file that
  // repeats one keeps it once.
  std::vector<std::string_view> alternatives;
  // Looks first among the alternatives met for this key in the file, then in the store. Only
  // content found in neither is counted and stored, so importing the same alternative again adds
  // nothing.
  auto conflictOf = [&](const Record& record) -> Outcome {
    const std::string_view content = identityOf(kind, record.bytes);
    for (std::string_view seen : alternatives) {
      if (seen == content) return Outcome::Ok();
    }
    alternatives.push_back(content);
    bool found = false;
    Outcome result =
        store_.conflictExists(satellite, kind, record.time, content, &found);
    if (!result.ok() || found) return result;
    ++counts->conflicts;
    return store_.addConflict(satellite, kind, record.time, reception, content);
  };
  size_t i = 0;
  size_t j = 0;
  while (j < set.size()) {
    const Record incoming = set.at(j);
    if (i < existing.size() && keyBefore(existing[i], incoming)) {
      ++i;
      continue;
    }
    Record kept;
    // A held record wins over an incoming one, and `j` stays put so that the loop below compares
    // the incoming one with it. Say A is held and the file brings B, A, B under that key: frames
    // grows by 3, conflicts by 1 if B is new, new_frames by 0. With nothing held, the first B is
    // kept as new and A becomes the conflict.
    if (i < existing.size() && sameKey(existing[i], incoming)) {
      kept = existing[i++];
    } else {
      kept = incoming;
      added.push_back(incoming);
      ++j;
      ++counts->frames;
    }
    const std::string_view identity = identityOf(kind, kept.bytes);
    alternatives.clear();
    for (; j < set.size() && sameKey(set.at(j), kept); ++j) {
      ++counts->frames;
      const Record other = set.at(j);
      if (identityOf(kind, other.bytes) == identity) continue;
      outcome = conflictOf(other);
      if (!outcome.ok()) return outcome;
    }
  }
  counts->new_frames += added.size();
  // Conflicts are stored apart from the chunks, so a set that brought only those leaves the chunks
  // as they are.
  if (added.empty()) return Outcome::Ok();

  // Only the chunks that take new records are written again. New records
  // inside a chunk's range join it; those in a gap between chunks join the
  // chunk before when they are few and it has room, else make chunks of
  // their own. Chunks never overlap, so every new record has one place.
  std::vector<std::vector<Record>> inside(chunks.size());
  std::vector<std::vector<Record>> gaps(chunks.size() + 1);  // before chunk c
  size_t c = 0;
  // `added` is in key order, so `c` only moves forward. With chunks 100 to 200 and 300 to 400,
  // time 200 goes inside chunk 0, 250 into gap 1 and 450 into gap 2, after the last chunk.
  for (const Record& record : added) {
    while (c < chunks.size() && chunks[c].last < record.time) ++c;
    if (c < chunks.size() && chunks[c].first <= record.time) {
      inside[c].push_back(record);
    } else {
      gaps[c].push_back(record);
    }
  }
  auto bytesOf = [](const std::vector<Record>& records) {
    size_t bytes = 0;
    for (const Record& record : records) bytes += 8 + record.bytes.size();
    return bytes;
  };
  const size_t chunk_bytes = kChunkBytes;
  // Even pieces, each ending where the time changes, so that no time is
  // split over two chunks.
  auto write = [&](const std::vector<Record>& records) -> Outcome {
    // Up to 32768 bytes stay in one piece. For 40000 bytes in 1000 records, pieces is 3 and
    // per_piece 334, giving 334, 334 and 332 records: even by number of records, not by bytes.
    const size_t total = bytesOf(records);
    const size_t pieces =
        total <= 2 * chunk_bytes ? 1 : (total + chunk_bytes - 1) / chunk_bytes;
    const size_t per_piece = (records.size() + pieces - 1) / pieces;
    size_t begin = 0;
    while (begin < records.size()) {
      size_t end = std::min(records.size(), begin + per_piece);
      // If records 333 to 335 share a time, a piece due to end before 334 grows to end before 336.
      // Two chunks sharing a time would leave no single place for a later record of that time.
      while (end < records.size() &&
             records[end].time == records[end - 1].time) {
        ++end;
      }
      ChunkRow chunk;
      chunk.first = records[begin].time;
      chunk.last = records[end - 1].time;
      chunk.count = static_cast<int64_t>(end - begin);
      for (size_t k = begin; k < end; ++k)
        appendRecord(&chunk.data, records[k]);
      Outcome result = store_.addChunk(satellite, kind, chunk);
      if (!result.ok()) return result;
      begin = end;
    }
    return Outcome::Ok();
  };
  // The chunk being put together: an existing one, perhaps with new records.
  std::vector<Record> pending;
  // SIZE_MAX means that no chunk is open.
  size_t pending_chunk = SIZE_MAX;
  bool pending_changed = false;
  auto flush = [&]() -> Outcome {
    if (pending_chunk == SIZE_MAX || !pending_changed) {
      pending_chunk = SIZE_MAX;
      return Outcome::Ok();
    }
    // The old row goes before its replacement is written, so the two never stand side by side with
    // overlapping ranges. `pending` itself is cleared later, when the next chunk is opened.
    Outcome result = store_.deleteChunk(chunks[pending_chunk].id);
    if (result.ok()) result = write(pending);
    pending_chunk = SIZE_MAX;
    return result;
  };
  // Takes gap g, then chunk g, in time order. There is one gap more than there are chunks, so the
  // last round handles only the records after the last chunk.
  for (size_t g = 0; g <= chunks.size(); ++g) {
    if (!gaps[g].empty()) {
      const size_t gap_bytes = bytesOf(gaps[g]);
      // A gap of 3000 bytes joins an open chunk of 13000, making 16000. It does not join one of
      // 14000, as 17000 is over the 16384 allowed, and a gap of 4096 or more always stands alone.
      if (pending_chunk != SIZE_MAX && gap_bytes < chunk_bytes / 4 &&
          bytesOf(pending) + gap_bytes <= chunk_bytes) {
        pending.insert(pending.end(), gaps[g].begin(), gaps[g].end());
        pending_changed = true;
      } else {
        outcome = flush();
        if (outcome.ok()) outcome = write(gaps[g]);
        if (!outcome.ok()) return outcome;
      }
    }
    if (g == chunks.size()) break;
    outcome = flush();
    if (!outcome.ok()) return outcome;
    pending.clear();
    const auto from = existing.begin() + static_cast<ptrdiff_t>(chunk_begin[g]);
    const auto to =
        existing.begin() + static_cast<ptrdiff_t>(chunk_begin[g + 1]);
    // No key is on both sides, since `added` holds only keys that were not found in the chunks.
    std::merge(from, to, inside[g].begin(), inside[g].end(),
               std::back_inserter(pending), keyBefore);
    pending_chunk = g;
    pending_changed = !inside[g].empty();
  }
  // The last chunk is still open here, perhaps with the final gap joined to it.
  return flush();
}

}  // namespace archive
