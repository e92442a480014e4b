// Where the recorder puts the frames of a pass: the capture file, and the
// archive when one is named. Each sink gets every whole frame as it
// arrived (the bytes between its FENDs), in order.
#ifndef RECORDER_FRAME_SINK_H_
#define RECORDER_FRAME_SINK_H_

#include <cstdint>
#include <ctime>
#include <limits>
#include <span>
#include <string>

#include "core/files/status.h"

namespace recorder {

inline constexpr int64_t kNoDeadline = std::numeric_limits<int64_t>::max();

// One pass as the sinks share it. The capture file's sink comes first: it
// names the file at the start (the .KSP) and again at the end (the .KSS).
struct Pass {
  std::time_t first_utc = 0;  // arrival of the first frame, host clock
  std::string path;           // the capture file
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual core::Status beginPass(Pass& pass) = 0;
  virtual core::Status addFrame(std::span<const uint8_t> frame,
                                int64_t now_ms) = 0;
  // When the sink wants service() next (monotonic ms), kNoDeadline for
  // never; the recorder also calls service() after every read.
  virtual int64_t deadline() const { return kNoDeadline; }
  virtual core::Status service(int64_t /*now_ms*/) { return {}; }
  // Called once per pass that began, also after a failure.
  virtual core::Status endPass(Pass& pass) = 0;
};

}  // namespace recorder

#endif  // RECORDER_FRAME_SINK_H_
