// STATUS frames: the spacecraft status bytes of a capture with the time of
// each frame.
#ifndef STATUS_STATUS_FRAMES_H_
#define STATUS_STATUS_FRAMES_H_

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "core/capture/spacecraft_clock.h"

namespace statusdump {

// A frame holds at most 254 bytes, so no frame has more status bytes.
inline constexpr size_t kMaxStatusBytes = 256;

struct StatusFrame {
  int32_t seconds = 0;  // its time (the table shows the time of day)
  // Cells a frame did not fill stay 0.
  std::array<uint8_t, kMaxStatusBytes> status_bytes{};
  // The cells that may hold anything but 0.
  int filled = 0;
};

// The STATUS frames of a capture as the walk leaves them. Every frame is
// kept, however many: the table is not held in memory but read twice, once
// for what the whole table depends on (the satellite, the date and the
// byte count of the last frame) and once more, frame by frame, as it is
// written. So memory stays the same for any size of capture.
struct StatusFrameTable {
  // The frame being read; once it completes, the frame handed on.
  StatusFrame frame;
  // Index of the frame being read; frame_index - 1 frames are complete.
  int64_t frame_index = 1;
  // Status bytes of the last STATUS frame read; one count for all lines.
  int byte_count = 0;
  std::string satellite_name;
  int32_t seconds = 0;  // of the last frame whose time was read
  bool time_read = false;

  int64_t completeFrames() const { return frame_index - 1; }
  // Of the last frame whose time was read; all 0 before any was.
  core::SpacecraftTime date() const {
    return time_read ? core::toCalendar(seconds) : core::SpacecraftTime();
  }
};

// Sees each STATUS frame as it completes.
using StatusFrameSink = std::function<void(const StatusFrame&)>;

// Reads one STATUS frame body, the cursor on its first information byte.
void readStatusBody(core::CaptureStream& stream, core::DamageReporter& reporter,
                    StatusFrameTable& table, const StatusFrameSink& sink = {});

// Walks the whole capture from its first byte, reading every STATUS body
// into `table`.
void walkStatusFrames(core::CaptureStream& stream,
                      core::DamageReporter& reporter, StatusFrameTable& table,
                      const StatusFrameSink& sink = {});

}  // namespace statusdump

#endif  // STATUS_STATUS_FRAMES_H_
