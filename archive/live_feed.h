// The archive fed live, frame by frame, by a recorder during a pass. The
// pass is one reception by the station, made when the feed opens; frames
// are held in memory until flush() commits them (one transaction), so that
// the archive is current during the pass. WOD frames that arrive before
// the pass's first WODCH frame wait for it, in memory: with it they are
// read as ORBTAB would read the whole capture. finish() records the
// finished file's content as imported, so that `satdb import` of that file
// later passes it over and doubles nothing.
//
// Not thread-safe: one recorder thread drives it. Works on any Store.
#ifndef ARCHIVE_LIVE_FEED_H_
#define ARCHIVE_LIVE_FEED_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/file_frames.h"
#include "archive/store/store.h"

namespace archive {

class LiveFeed {
 public:
  // Opens the archive `db` (made when missing) and starts the reception of
  // the capture `capture_name` (the name it has while it is written).
  static Outcome open(const std::string& db, const std::string& station,
                      const std::string& capture_name,
                      std::unique_ptr<LiveFeed>* feed);
  // The same over an archive already open.
  static Outcome open(std::unique_ptr<Store> store, const std::string& station,
                      const std::string& capture_name,
                      std::unique_ptr<LiveFeed>* feed);

  // One whole KISS frame as received: the bytes between its FENDs (the
  // KISS command byte first, escapes as sent).
  void addFrame(std::string_view frame);
  // Commits every frame added since the last flush (WOD frames still
  // waiting for a list excepted). On failure nothing of them is in, and
  // they stay for the next flush.
  Outcome flush();
  // The pass is over and its file is `final_path`: the rest is committed,
  // WOD frames that never met a list of the pass are treated as those of a
  // file without one, and the file's content (read from it, no further
  // than its size now) is recorded as the reception's.
  Outcome finish(const std::string& final_path);

  // What went in so far.
  const WriteCounts& counts() const { return counts_; }
  int64_t receptionId() const { return reception_id_; }

 private:
  LiveFeed(std::unique_ptr<Store> store, ReceptionRow row, int64_t id)
      : store_(std::move(store)), row_(std::move(row)), reception_id_(id) {}
  // Writes the frames since the last flush; `final` also the waiting WOD.
  Outcome write(bool final);

  std::unique_ptr<Store> store_;
  ReceptionRow row_;
  int64_t reception_id_;
  // The frames since the last flush, as a capture: FEND frame FEND ...
  std::string pending_;
  // WOD frames before the pass's first list.
  std::vector<RawWodFrame> waiting_;
  std::optional<ChannelListSeen> list_;
  WriteCounts counts_;
};

}  // namespace archive

#endif  // ARCHIVE_LIVE_FEED_H_
