// Cuts the byte stream of a TNC into whole KISS frames, as the TNC sent
// them, and counts what it drops:
//   - bytes outside frames: before the first FEND of a connection (it may
//     have begun inside a frame), and runs between two FENDs that do not
//     start with a data frame's command byte (low nibble 0, any port);
//   - frames cut by the end of a connection;
//   - frames of more than kMaxFrameBytes bytes between their FENDs (as
//     received, command byte and escapes included): memory stays flat, the
//     rest is passed over up to the next FEND;
//   - empty frames: a command byte and nothing after it.
// Two FENDs in a row delimit nothing (KISS allows repeated FENDs) and are
// not counted.
#ifndef RECORDER_KISS_DEFRAMER_H_
#define RECORDER_KISS_DEFRAMER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace recorder {

inline constexpr size_t kMaxFrameBytes = 1024;

struct DropCounts {
  uint64_t outside_bytes = 0;
  uint64_t cut_frames = 0;
  uint64_t long_frames = 0;
  uint64_t empty_frames = 0;
  bool any() const {
    return outside_bytes + cut_frames + long_frames + empty_frames > 0;
  }
};

class KissDeframer {
 public:
  // A new connection: what comes before its first FEND is outside frames.
  void connectionStarted();
  // The connection ended: a frame in progress is cut.
  void connectionEnded();

  // Calls on_frame(std::span<const uint8_t>) with the bytes between the
  // FENDs of every whole frame that `bytes` completes; the span lives until
  // on_frame returns. Stops early, and gives false, when on_frame does.
  template <typename OnFrame>
  bool feed(std::span<const uint8_t> bytes, OnFrame&& on_frame);

  const DropCounts& counts() const { return counts_; }
  void resetCounts() { counts_ = DropCounts(); }

 private:
  enum class State { kHunting, kInFrame, kTooLong };
  // The run between two FENDs has ended; true when it is a frame to keep.
  bool endRun();

  State state_ = State::kHunting;
  size_t length_ = 0;
  std::array<uint8_t, kMaxFrameBytes> frame_{};
  DropCounts counts_;
};

template <typename OnFrame>
bool KissDeframer::feed(std::span<const uint8_t> bytes, OnFrame&& on_frame) {
  constexpr uint8_t kFend = 0xC0;
  for (const uint8_t byte : bytes) {
    if (byte == kFend) {
      if (endRun() &&
          !on_frame(std::span<const uint8_t>(frame_.data(), length_))) {
        length_ = 0;
        return false;
      }
      length_ = 0;
      state_ = State::kInFrame;
      continue;
    }
    switch (state_) {
      case State::kHunting:
        ++counts_.outside_bytes;
        break;
      case State::kInFrame:
        if (length_ == kMaxFrameBytes) {
          ++counts_.long_frames;
          state_ = State::kTooLong;
          length_ = 0;
        } else {
          frame_[length_++] = byte;
        }
        break;
      case State::kTooLong:
        break;
    }
  }
  return true;
}

}  // namespace recorder

#endif  // RECORDER_KISS_DEFRAMER_H_
