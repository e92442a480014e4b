#include "recorder/kiss_deframer.h"

namespace recorder {

void KissDeframer::connectionStarted() {
  state_ = State::kHunting;
  length_ = 0;
}

void KissDeframer::connectionEnded() {
  if (state_ == State::kInFrame && length_ > 0) ++counts_.cut_frames;
  state_ = State::kHunting;
  length_ = 0;
}

bool KissDeframer::endRun() {
  if (state_ != State::kInFrame || length_ == 0) return false;
  // A data frame's command byte: port in the high nibble, command 0.
  if ((frame_[0] & 0x0F) != 0) {
    counts_.outside_bytes += length_;
    return false;
  }
  if (length_ == 1) {
    ++counts_.empty_frames;
    return false;
  }
  return true;
}

}  // namespace recorder
