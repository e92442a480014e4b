#include "tlm/tlm_frames.h"

#include <algorithm>

#include "core/capture_stream.h"
#include "core/frame_header.h"

namespace tlm {

TlmFrame& TlmFrameTable::startFrame() {
  while (blocks_.size() <= static_cast<size_t>(frame_index_ / kBlockFrames)) {
    blocks_.push_back(std::make_unique<TlmFrame[]>(kBlockFrames));
  }
  TlmFrame& frame = slot(frame_index_);
  frame = TlmFrame();
  return frame;
}

void readTlmBody(core::CaptureStream& stream, core::DamageReporter& reporter,
                 TlmReading& reading, TlmFrameTable* table) {
  ++reading.bodies_read;
  reading.satellite_name = core::satelliteNameFrom(stream.header(), 7);
  TlmFrame* frame = table != nullptr ? &table->startFrame() : nullptr;
  reading.time = core::toCalendar(core::readTimeField(stream));
  if (frame != nullptr) {
    const std::string text = core::timeOfDayText(reading.time);
    std::copy_n(text.data(), frame->frame_time.size(), frame->frame_time.data());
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
