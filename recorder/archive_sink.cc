/*
 * Passes the frames of a pass to an archive feed and commits them in batches when the deadline
 * comes. Between beginPass and endPass, addFrame sets the deadline, and service flushes and then
 * clears it or sets a retry. A null feed_ means the archive could not be opened for this pass, and
 * the later calls then do nothing. Archive errors go to the log, while the status returned stays
 * good, so the recording goes on.
 */
#include "recorder/archive_sink.h"

#include <string_view>
#include <utility>

#include "archive/store/store.h"

namespace recorder {
namespace {

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// With db "sat.db", the message "sat.db: locked" gives "archive sat.db: locked", and "disk full"
// gives "archive sat.db: disk full".
std::string archiveLine(const std::string& db, const std::string& message) {
  // The archive's messages mostly begin with its path already.
  if (message.rfind(db, 0) == 0) return "archive " + message;
  return "archive " + db + ": " + message;
}

ArchiveSink::ArchiveSink(std::string db, std::string station,
                         std::function<void(const std::string&)> log)
    : db_(std::move(db)), station_(std::move(station)), log_(std::move(log)) {}

// pass.path must be set before this call, as CaptureFile::beginPass does, because its last
// component is handed to the feed.
core::Status ArchiveSink::beginPass(Pass& pass) {
  due_ = kNoDeadline;
  failing_ = false;
  const archive::Outcome outcome =
      archive::LiveFeed::open(db_, station_, baseName(pass.path), &feed_);
  if (!outcome.ok()) {
    feed_.reset();
    log_(archiveLine(db_, outcome.message()) +
         "; this pass is only in its file (satdb import takes it later)");
  }
  return {};
}

core::Status ArchiveSink::addFrame(std::span<const uint8_t> frame,
                                   int64_t now_ms) {
  if (!feed_) return {};
  feed_->addFrame(std::string_view(reinterpret_cast<const char*>(frame.data()),
                                   frame.size()));
  // Only the first waiting frame sets the deadline: one at 1000 ms makes it 1250, and one at 1100
  // leaves it there. After a failed flush, new frames do not move the retry time either.
  if (due_ == kNoDeadline) due_ = now_ms + kArchiveBatchMs;
  return {};
}

core::Status ArchiveSink::service(int64_t now_ms) {
  if (!feed_ || now_ms < due_) return {};
  const archive::Outcome outcome = feed_->flush();
  if (outcome.ok()) {
    if (failing_) log_("archive " + db_ + ": frames go in again");
    failing_ = false;
    due_ = kNoDeadline;
  } else {
    // Only the first failure in a row is logged, and the first success after it is logged as the
    // recovery.
    if (!failing_) {
      log_(archiveLine(db_, outcome.message()) +
           "; the frames wait and are tried again");
    }
    failing_ = true;
    due_ = now_ms + kArchiveRetryMs;
  }
  return {};
}

core::Status ArchiveSink::endPass(Pass& pass) {
  due_ = kNoDeadline;
  if (!feed_) return {};
  // The feed is given pass.path as it stands now; CaptureFile::endPass is what changes it to the
  // .KSS name.
  const archive::Outcome outcome = feed_->finish(pass.path);
  if (!outcome.ok()) {
    log_(archiveLine(db_, outcome.message()) + "; " + pass.path +
         " is left for satdb import");
  }
  feed_.reset();
  return {};
}

// Only the outcome is kept; the store is released on return.
archive::Outcome checkArchive(const std::string& db) {
  std::unique_ptr<archive::Store> store;
  return archive::openStore(db, archive::OpenMode::kWrite, &store);
}

}  // namespace recorder
