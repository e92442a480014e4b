// TLM frames: housekeeping telemetry, a spacecraft time followed by
// (channel, raw value) pairs. VALTAB gathers every frame of a capture in a
// TlmFrameTable; RETITLE reads only the first frame's satellite and time.
//
// The channel byte is taken raw (never unescaped); the value byte is
// unescaped unless the channel byte was a FEND. Channels above 70 are
// corrupt data: the pair is dropped and the frame kept. The closing FEND is
// recognised only where a channel byte would start.
#ifndef TLM_TLM_FRAMES_H_
#define TLM_TLM_FRAMES_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/spacecraft_clock.h"
#include "core/status.h"

namespace core {
class CaptureStream;
class DamageReporter;
}  // namespace core

namespace tlm {

inline constexpr int kMaxTlmChannel = 70;

struct TlmFrame {
  std::array<int16_t, kMaxTlmChannel + 1> raw_value{};  // 0 where not carried
  std::array<char, 8> frame_time{};                     // hh:mm:ss
  std::array<char, 80> header_text{};
  uint8_t header_length = 0;
};

// Every TLM frame of a capture; no frame is lost for want of room.
class TlmFrameTable {
 public:
  // Raw reading of channel 0..70 in frame 1..frameIndex()-1.
  int16_t rawValue(int channel, int frame) const {
    return frames_[frame].raw_value[channel];
  }
  std::string frameTime(int frame) const {
    return std::string(frames_[frame].frame_time.data(), 8);
  }
  std::string headerText(int frame) const {
    return std::string(frames_[frame].header_text.data(), frames_[frame].header_length);
  }
  // The frame being read; frameIndex() - 1 frames are complete.
  int frameIndex() const { return frame_index_; }
  int completeFrames() const { return frame_index_ - 1; }

  // For the reader: the slot at frameIndex(), cleared for a new frame.
  TlmFrame& startFrame();
  TlmFrame& currentFrame() { return frames_[frame_index_]; }
  void completeFrame() { ++frame_index_; }
  void reset() { frame_index_ = 1; }

 private:
  std::vector<TlmFrame> frames_ = std::vector<TlmFrame>(2);
  int frame_index_ = 1;
};

// What the TLM reader keeps besides the table: the satellite name and date
// of the last TLM frame read, and the capture's corrupt-data count.
struct TlmReading {
  std::string satellite_name;
  core::SpacecraftTime time;
  uint32_t corrupt_data = 0;
};

// Reads one TLM body, the cursor on its first information byte. With no
// table (RETITLE) the pairs are walked and checked but nothing is stored.
// Ends past the closing FEND with the header text empty, or after an
// overflow report.
void readTlmBody(core::CaptureStream& stream, core::DamageReporter& reporter,
                 TlmReading& reading, TlmFrameTable* table);

// Walks the whole capture (opened by the caller) and closes it.
core::Status readTlmFrames(core::CaptureStream& stream,
                           core::DamageReporter& reporter, TlmReading& reading,
                           TlmFrameTable& table);

}  // namespace tlm

#endif  // TLM_TLM_FRAMES_H_
