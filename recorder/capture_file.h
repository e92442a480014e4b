// The capture file of a pass. It is created as MMDDhhmm.KSP from the UTC
// minute of the pass's first frame (the next free minute when that name or
// its .KSS is taken, without regard to case) and never replaces a file;
// each frame is written between its own FENDs as it arrives. At the pass's
// end the file is synced and linked to its .KSS name (the next free minute
// again if that appeared meanwhile), then the .KSP name is removed, so that
// a directory scan never meets half a pass under a capture's name.
#ifndef RECORDER_CAPTURE_FILE_H_
#define RECORDER_CAPTURE_FILE_H_

#include <cstdint>
#include <string>

#include "recorder/frame_sink.h"

namespace recorder {

class CaptureFile : public FrameSink {
 public:
  explicit CaptureFile(std::string directory);
  ~CaptureFile() override;
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  core::Status beginPass(Pass& pass) override;
  // A write that fails is taken back to the last whole frame.
  core::Status addFrame(std::span<const uint8_t> frame,
                        int64_t now_ms) override;
  core::Status endPass(Pass& pass) override;

  uint64_t frames() const { return frames_; }
  uint64_t bytes() const { return written_; }

 private:
  std::string pathOf(const std::string& name) const;

  std::string directory_;
  std::string name_;  // the .KSP name while a pass is open
  int minute_ = 0;    // its minute, counted from the first frame's
  int fd_ = -1;
  uint64_t written_ = 0;
  uint64_t frames_ = 0;
};

// "MMDDhhmm" of `utc`.
std::string minuteName(std::time_t utc);

}  // namespace recorder

#endif  // RECORDER_CAPTURE_FILE_H_
