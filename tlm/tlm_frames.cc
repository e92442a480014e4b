#include "tlm/tlm_frames.h"

#include <algorithm>

#include "core/capture_stream.h"
#include "core/frame_header.h"

namespace tlm {

TlmFrame& TlmFrameTable::startFrame() {
  if (frames_.size() <= static_cast<size_t>(frame_index_)) {
    frames_.resize(frame_index_ + 1 + frame_index_ / 2);
  }
  TlmFrame& frame = frames_[frame_index_];
  frame = TlmFrame();
  return frame;
}

void readTlmBody(core::CaptureStream& stream, core::DamageReporter& reporter,
                 TlmReading& reading, TlmFrameTable* table) {
  const core::FrameHeader& header = stream.header();
  reading.satellite_name = core::satelliteNameFrom(header, 7);
  TlmFrame* frame = nullptr;
  if (table != nullptr) {
    frame = &table->startFrame();
    std::string_view text = header.text();
    frame->header_length = static_cast<uint8_t>(std::min(text.size(), frame->header_text.size()));
    std::copy_n(text.data(), frame->header_length, frame->header_text.data());
  }
  reading.time = core::toCalendar(core::readTimeField(stream));
  if (frame != nullptr) {
    std::string text = core::timeOfDayText(reading.time);
    std::copy_n(text.data(), 8, frame->frame_time.data());
  }

  for (;;) {
    const uint8_t channel = stream.current();
    if (!stream.advance()) return;
    if (stream.frameTooLong()) {
      core::reportFrameLengthOverflow(stream, reporter);
      return;
    }
    if (channel != core::kFend) stream.unescape();
    if (channel > kMaxTlmChannel) {
      reporter.corruptData(++reading.corrupt_data);
    } else if (frame != nullptr) {
      frame->raw_value[channel] = stream.current();
    }
    if (!stream.advance()) return;
    if (stream.frameTooLong()) {
      core::reportFrameLengthOverflow(stream, reporter);
      return;
    }
    if (stream.current() == core::kFend) break;
  }
  if (table != nullptr) table->completeFrame();
  stream.advance();
  stream.header().clear();
}

core::Status readTlmFrames(core::CaptureStream& stream,
                           core::DamageReporter& reporter, TlmReading& reading,
                           TlmFrameTable& table) {
  table.reset();
  core::walkFrames(
      stream, reporter, core::FrameKind::kTlm,
      [&](core::CaptureStream& s) { readTlmBody(s, reporter, reading, &table); },
      [] { return false; });
  return stream.close();
}

}  // namespace tlm
