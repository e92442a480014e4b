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
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/spacecraft_clock.h"
#include "core/status.h"

namespace core {
class CaptureStream;
class DamageReporter;
}  // namespace core

namespace tlm {

inline constexpr int kMaxTlmChannel = 70;
inline constexpr int kTlmChannels = kMaxTlmChannel + 1;

// One frame's slot: 79 bytes, so that a capture of a million frames fits
// in well under 100 MB.
struct TlmFrame {
  std::array<uint8_t, kTlmChannels> raw_value{};  // 0 where not carried
  std::array<char, 8> frame_time{};               // hh:mm:ss
};

// Every TLM frame of a capture; no frame is lost for want of room. Slots
// are kept in blocks that never move, so growing copies nothing.
//
// A table made with a sink keeps no frames: it holds only the frame being
// read and hands each one to the sink as it completes, so that a walk
// takes the same memory for any size of capture (VALTAB's second walk).
class TlmFrameTable {
 public:
  using FrameSink = std::function<void(const TlmFrame&)>;
  TlmFrameTable() = default;
  explicit TlmFrameTable(FrameSink sink) : sink_(std::move(sink)) {}

  // Raw reading of channel 0..70 in frame 1..frameIndex() (0..255).
  int16_t rawValue(int channel, int frame) const {
    return slot(frame).raw_value[channel];
  }
  std::string_view frameTime(int frame) const {
    const TlmFrame& f = slot(frame);
    return std::string_view(f.frame_time.data(), f.frame_time.size());
  }
  // The frame being read; frameIndex() - 1 frames are complete.
  int frameIndex() const { return frame_index_; }
  int completeFrames() const { return frame_index_ - 1; }

  // For the reader: the slot at frameIndex(), cleared for a new frame.
  TlmFrame& startFrame();
  TlmFrame& currentFrame() { return slot(frame_index_); }
  void completeFrame() {
    if (sink_) sink_(single_);
    ++frame_index_;
  }
  // Back to frame 1; the blocks stay for the next walk.
  void reset() { frame_index_ = 1; }

 private:
  static constexpr int kBlockFrames = 4096;
  const TlmFrame& slot(int frame) const {
    return sink_ ? single_
                 : blocks_[frame / kBlockFrames][frame % kBlockFrames];
  }
  TlmFrame& slot(int frame) {
    return sink_ ? single_
                 : blocks_[frame / kBlockFrames][frame % kBlockFrames];
  }

  std::vector<std::unique_ptr<TlmFrame[]>> blocks_;
  int frame_index_ = 1;
  FrameSink sink_;
  TlmFrame single_;
};

// What the TLM reader keeps besides the table: the satellite name and date
// of the last TLM frame read, the capture's corrupt-data count, and how
// many TLM bodies were read at all (complete or not).
struct TlmReading {
  std::string satellite_name;
  core::SpacecraftTime time;
  uint32_t corrupt_data = 0;
  uint64_t bodies_read = 0;
};

// Reads one TLM body, the cursor on its first information byte. With no
// table (RETITLE) the pairs are walked and checked but nothing is stored.
// Ends past the closing FEND with the header text empty, after an overflow
// report, or at the end of the capture (the frame then does not count).
void readTlmBody(core::CaptureStream& stream, core::DamageReporter& reporter,
                 TlmReading& reading, TlmFrameTable* table);

// Walks the whole capture (opened by the caller) and closes it.
core::Status readTlmFrames(core::CaptureStream& stream,
                           core::DamageReporter& reporter, TlmReading& reading,
                           TlmFrameTable& table);

// Walks the whole capture from its first byte, reading every TLM body into
// `table` (which may be a table with a sink), and leaves the capture
// rewound for another walk.
core::Status walkTlmFrames(core::CaptureStream& stream,
                           core::DamageReporter& reporter, TlmReading& reading,
                           TlmFrameTable* table);

}  // namespace tlm

#endif  // TLM_TLM_FRAMES_H_
