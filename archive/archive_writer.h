// Puts what was read from a file into the archive, in one transaction:
// frames already there are counted and passed over, the same key with
// other bytes is kept as a conflict, new frames are merged into the chunks
// their times fall in. Backend-neutral: it works on the Store interface.
#ifndef ARCHIVE_ARCHIVE_WRITER_H_
#define ARCHIVE_ARCHIVE_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>

#include "archive/file_frames.h"
#include "archive/store/store.h"

namespace archive {

// Bytes of packed records per chunk: a merged run larger than twice this
// is cut into pieces of about this size. A file that adds to a chunk
// rewrites it, so chunks are kept small enough for that to be cheap.
inline constexpr size_t kChunkBytes = 16384;

// Tries of one file's transaction against writers that deadlock with it.
inline constexpr int kWriteAttempts = 4;

struct WriteCounts {
  uint64_t frames = 0;      // TLM and STATUS frames and WOD records held
  uint64_t new_frames = 0;  // not in the archive before
  uint64_t conflicts = 0;   // kept as alternatives
  uint64_t raw_wod = 0;     // WOD frames kept raw, waiting for a list
  void add(const WriteCounts& other) {
    frames += other.frames;
    new_frames += other.new_frames;
    conflicts += other.conflicts;
    raw_wod += other.raw_wod;
  }
};

class ArchiveWriter {
 public:
  explicit ArchiveWriter(Store& store) : store_(store) {}

  // A whole file as one reception. *known is set, and nothing written,
  // when a reception of the same content is in the archive already. A
  // transaction that a deadlock or a serialization failure between
  // writers ended (Store::retryable) is tried again, a few times at most.
  Outcome writeFile(const ReceptionRow& reception, FileFrames& frames,
                    bool* known, WriteCounts* counts);

  // The file that will be written after the next writeFile(), or none:
  // the store may start on it with that file's commit.
  void setNextFile(std::optional<Store::NextFile> next) {
    next_ = std::move(next);
  }
  static Store::NextFile nextFileOf(const ContentId& content,
                                    const FileFrames& frames);
  // More frames of a reception already made (a live capture); `reception`
  // holds its counts so far and is updated. No transaction of its own.
  Outcome addFrames(int64_t reception_id, ReceptionRow& reception,
                    FileFrames& frames, WriteCounts* counts);

 private:
  Outcome writeOnce(const ReceptionRow& reception, FileFrames& frames,
                    bool* known, WriteCounts* counts);
  Outcome mergeSet(int64_t satellite, Kind kind, const RecordSet& set,
                   int64_t reception, WriteCounts* counts);

  Store& store_;
  std::optional<Store::NextFile> next_;
};

}  // namespace archive

#endif  // ARCHIVE_ARCHIVE_WRITER_H_
