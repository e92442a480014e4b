// STATUS frames: the spacecraft status bytes of a capture with the time of
// each frame, and the hexadecimal table FLAGDUMP writes from them.
#ifndef STATUS_STATUS_FRAMES_H_
#define STATUS_STATUS_FRAMES_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/error_log.h"
#include "core/spacecraft_clock.h"
#include "core/status.h"

namespace core {
class CaptureStream;
class DamageReporter;
class TextWriter;
}  // namespace core

namespace status {

// A frame holds at most 254 bytes, so no frame has more status bytes.
inline constexpr size_t kMaxStatusBytes = 256;

struct StatusFrame {
  std::string frame_time;  // hh:mm:ss
  // Cells a frame did not fill stay 0.
  std::array<uint8_t, kMaxStatusBytes> status_bytes{};
};

// Every STATUS frame of a capture; no frame is lost for want of room.
struct StatusFrameTable {
  // Slot i holds frame i (1-based; slot 0 unused). Slots 1 .. frame_index-1
  // hold complete frames; the slot at frame_index holds what a frame that
  // overflowed left there.
  std::vector<StatusFrame> frames = std::vector<StatusFrame>(2);
  int frame_index = 1;
  // Status bytes of the last STATUS frame read; one count for all lines.
  int byte_count = 0;
  std::string satellite_name;
  core::SpacecraftTime date;  // of the last frame whose time was read

  int completeFrames() const { return frame_index - 1; }
};

// Reads one STATUS frame body, the cursor on its first information byte.
void readStatusBody(core::CaptureStream& stream, core::DamageReporter& reporter,
                    StatusFrameTable& table);

// Walks the whole capture (opened by the caller) and closes it.
core::Status readStatusFrames(core::CaptureStream& stream,
                              core::DamageReporter& reporter,
                              StatusFrameTable& table);

// Writes the table, closes it and appends the input file's log row.
core::Status writeStatusTable(core::TextWriter& output,
                              const StatusFrameTable& table,
                              core::ErrorLog& log,
                              const core::DamageReporter& reporter);

// The whole FLAGDUMP run, from the log and banner to the log row.
core::Status runFlagdump(core::Console& console, core::ErrorLog& log);

const core::Banner& flagdumpBanner();

}  // namespace status

#endif  // STATUS_STATUS_FRAMES_H_
