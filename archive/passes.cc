/*
 * Turns a satellite's held receptions into passes in one sweep and prints a line for each pass
 * that meets the asked range. The sweep compares a range only with the last pass, so it needs the
 * receptions in order of their first time. Frames are then counted from the stored chunks over the
 * whole pass, also where it reaches outside the asked range.
 */
#include "archive/passes.h"

#include <set>
#include <vector>

#include "archive/store/records.h"
#include "archive/time_text.h"
#include "core/process/exit_code.h"

namespace archive {
namespace {

// Both ends are inclusive; the set counts a station once however many of its receptions joined the
// pass.
struct Pass {
  int64_t begin = 0, end = 0;
  std::set<int64_t> stations;
};

// Distinct TLM and STATUS frames in [begin, end].
Outcome framesIn(Store& store, int64_t satellite, int64_t begin, int64_t end,
                 int64_t* count) {
  *count = 0;
  for (Kind kind : {Kind::kTlm, Kind::kStatus}) {
    Outcome outcome = store.scanChunks(
        satellite, kind, begin, end + 1, [&](const ChunkRow& chunk) {
          // A chunk wholly inside the range is counted without decoding; one crossing an edge is
          // read record by record. For 1000 to 2000, a chunk of 1100 to 1900 adds its count, while
          // one of 900 to 1100 is decoded.
          if (chunk.first >= begin && chunk.last <= end) {
            *count += chunk.count;
            return true;
          }
          ChunkReader reader(chunk.data);
          Record record;
          while (reader.next(&record)) {
            if (record.time >= begin && record.time <= end) ++*count;
          }
          return true;
        });
    if (!outcome.ok()) return outcome;
  }
  return Outcome::Ok();
}

}  // namespace

Outcome listPasses(Store& store, const std::optional<std::string>& satellite,
                   int64_t from, int64_t to, std::string* out) {
  std::vector<std::pair<int64_t, std::string>> satellites;
  Outcome outcome = store.satelliteNames(&satellites);
  if (!outcome.ok()) return outcome;
  if (satellite) {
    std::vector<std::pair<int64_t, std::string>> chosen;
    for (const auto& entry : satellites) {
      if (entry.second == *satellite) chosen.push_back(entry);
    }
    if (chosen.empty()) {
      return Outcome::Fail(core::exit_code::kNoInput,
                           "no satellite " + *satellite + " in the archive");
    }
    satellites = chosen;
  }
  *out =
      "Satellite  Begin                 End                       Frames  "
      "Stations\n";
  for (const auto& [id, name] : satellites) {
    std::vector<HeldReception> held;
    outcome = store.heldReceptions(id, &held);
    if (!outcome.ok()) return outcome;
    std::vector<Pass> passes;
    for (const HeldReception& range : held) {
      // With a pass ending at 1000, a range starting at 1600 still joins it and one starting at
      // 1601 opens a new pass.
      if (!passes.empty() && range.first <= passes.back().end + kPassGap) {
        Pass& pass = passes.back();
        // A range may lie inside the pass, so the end only moves later.
        if (range.last > pass.end) pass.end = range.last;
        pass.stations.insert(range.station);
        continue;
      }
      Pass pass;
      pass.begin = range.first;
      pass.end = range.last;
      pass.stations.insert(range.station);
      passes.push_back(std::move(pass));
    }
    for (const Pass& pass : passes) {
      if (pass.end < from || pass.begin >= to) continue;
      int64_t frames = 0;
      outcome = framesIn(store, id, pass.begin, pass.end, &frames);
      if (!outcome.ok()) return outcome;
      std::string line = name;
      if (line.size() < 9) line.append(9 - line.size(), ' ');
      line += "  " + isoTime(pass.begin) + "  " + isoTime(pass.end) + "  ";
      const std::string count = std::to_string(frames);
      // The size test keeps the unsigned subtraction from wrapping when the number is wider than
      // its column.
      line.append(count.size() < 10 ? 10 - count.size() : 0, ' ');
      line += count + "  ";
      const std::string stations = std::to_string(pass.stations.size());
      line.append(stations.size() < 8 ? 8 - stations.size() : 0, ' ');
      *out += line + stations + "\n";
    }
  }
  return Outcome::Ok();
}

}  // namespace archive
