#include "tlm/tlm_frames.h"

#include <algorithm>

#include "core/capture_stream.h"
#include "core/damage_reporter.h"
#include "core/frame_header.h"

namespace tlm {

void readTlmBody(core::CaptureStream& stream, core::DamageReporter& reporter,
                 TlmReading& reading, const TlmFrameSink& sink) {
  // "TLM-n " fills positions 1 to 6.
  if (!core::readFrameStamp(stream, 7, &reading.satellite_name,
                            &reading.time)) {
    return;
  }
  ++reading.bodies_read;
  TlmFrame frame;
  if (sink) {
    const std::string text = core::timeOfDayText(reading.time);
    std::copy_n(text.data(), frame.frame_time.size(), frame.frame_time.data());
  }

  uint8_t* raw = sink ? frame.raw_value.data() : nullptr;
  for (;;) {
    // Fast path: the run of pairs of a valid channel and a plain value
    // that lies inside the block and short of the length limit is taken
    // straight from the buffer; any other pair goes the long way below.
    const uint8_t* p = stream.position();
    const size_t limit = stream.availableInFrame();
    size_t taken = 0;
    bool complete = false;
    while (taken + 2 <= limit && p[taken] <= kMaxTlmChannel &&
           p[taken + 1] != core::kFesc) {
      if (raw != nullptr) raw[p[taken]] = p[taken + 1];
      taken += 2;
      if (p[taken] == core::kFend) {
        complete = true;
        break;
      }
    }
    stream.skip(taken);
    if (complete) break;

    const uint8_t channel = stream.current();
    if (!stream.advance()) return;
    if (stream.frameTooLong()) {
      core::reportFrameLengthOverflow(stream, reporter);
      return;
    }
    if (channel != core::kFend) stream.unescape();
    if (channel > kMaxTlmChannel) {
      reporter.report(core::Damage::kCorruptData);
    } else if (raw != nullptr) {
      raw[channel] = stream.current();
    }
    if (!stream.advance()) return;
    if (stream.frameTooLong()) {
      core::reportFrameLengthOverflow(stream, reporter);
      return;
    }
    if (stream.current() == core::kFend) break;
  }
  if (sink) sink(frame);
  stream.advance();
  stream.header().clear();
}

void walkTlmFrames(core::CaptureStream& stream, core::DamageReporter& reporter,
                   TlmReading& reading, const TlmFrameSink& sink) {
  core::walkAllFrames(
      stream, reporter, core::FrameKind::kTlm,
      [&](core::CaptureStream& s) { readTlmBody(s, reporter, reading, sink); });
}

}  // namespace tlm
