// The frames of each pass also go into a satdb archive as they arrive, as
// one reception by the station: committed in batches, each frame within
// one second of its arrival, so that the archive is current during the
// pass. At the pass's end the finished file is recorded as imported, so a
// later `satdb import` of it passes it over.
//
// The capture file is the record; the archive follows it. A failure of the
// archive is said in one line and never stops the recording: frames that
// did not go in are tried again a second later, and a pass the archive
// could not finish is left for `satdb import`.
#ifndef RECORDER_ARCHIVE_SINK_H_
#define RECORDER_ARCHIVE_SINK_H_

#include <functional>
#include <memory>
#include <string>

#include "archive/live_feed.h"
#include "recorder/clock.h"
#include "recorder/frame_sink.h"

namespace recorder {

// How long frames wait to be committed together: under the one second
// within which each is in.
inline constexpr int64_t kArchiveBatchMs = 250;
// The pause before a failed commit is tried again.
inline constexpr int64_t kArchiveRetryMs = 1000;

class ArchiveSink : public FrameSink {
 public:
  // `log` takes each line without time stamp or newline.
  ArchiveSink(std::string db, std::string station,
              std::function<void(const std::string&)> log);

  core::Status beginPass(Pass& pass) override;
  core::Status addFrame(std::span<const uint8_t> frame,
                        int64_t now_ms) override;
  int64_t deadline() const override { return due_; }
  core::Status service(int64_t now_ms) override;
  core::Status endPass(Pass& pass) override;

 private:
  std::string db_;
  std::string station_;
  std::function<void(const std::string&)> log_;
  std::unique_ptr<archive::LiveFeed> feed_;
  int64_t due_ = kNoDeadline;  // of the next commit
  bool failing_ = false;       // the last commit failed (said once)
};

// "archive DB: message", the path said once.
std::string archiveLine(const std::string& db, const std::string& message);

// Opens (or makes) the archive once, to refuse a bad one at start.
archive::Outcome checkArchive(const std::string& db);

}  // namespace recorder

#endif  // RECORDER_ARCHIVE_SINK_H_
