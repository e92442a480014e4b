#include "tlm/tlm_frames.h"

#include <algorithm>
#include <cstring>

#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "core/capture/frame_header.h"

namespace tlm {

namespace {

// With kCarried the frame also tells which channels it carried; VALTAB's
// walks leave that out of their loop.
template <bool kCarried>
void readBody(core::CaptureStream& stream, core::DamageReporter& reporter,
              TlmReading& reading, const TlmFrameSink& sink) {
  // "TLM-n " fills positions 1 to 6.
  if (!core::readFrameStamp(stream, 7, &reading.satellite_name,
                            &reading.seconds)) {
    return;
  }
  ++reading.bodies_read;
  TlmFrame frame;
  frame.seconds = reading.seconds;

  const core::FrameBytes bytes = stream.frameBytes();
  const uint8_t* p = bytes.at;
  // The pairs up to a FEND where a channel byte would be. Each byte taken
  // meets the end of the capture first (the frame then does not count,
  // and nothing is reported), then the length limit.
  auto stopped = [&] {
    stream.moveTo(std::min(p, bytes.end));
    if (p < bytes.end) core::reportFrameLengthOverflow(stream, reporter);
  };
  if (p >= bytes.end) {
    stream.moveTo(bytes.end);
    return;
  }
  for (;;) {
    // Two pairs of valid channels and plain values, short of the limit, at
    // once: the usual case. Any other pair is taken by itself below.
    uint32_t two;
    std::memcpy(&two, p, 4);
    if (p + 4 < bytes.limit && (two & 0xFF) <= kMaxTlmChannel &&
        (two >> 16 & 0xFF) <= kMaxTlmChannel &&
        (two >> 8 & 0xFF) != core::kFesc && (two >> 24) != core::kFesc) {
      frame.raw_value[two & 0xFF] = static_cast<uint8_t>(two >> 8);
      frame.raw_value[two >> 16 & 0xFF] = static_cast<uint8_t>(two >> 24);
      if constexpr (kCarried) {
        frame.carried[(two & 0xFF) >> 6] |= uint64_t{1} << (two & 63);
        frame.carried[(two >> 16 & 0xFF) >> 6] |= uint64_t{1}
                                                  << (two >> 16 & 63);
      }
      p += 4;
      if (*p == core::kFend) break;
      continue;
    }
    const uint8_t channel = *p++;
    if (p >= bytes.limit) return stopped();
    // The value of a FEND "channel" is taken raw.
    uint8_t value = *p;
    if (channel != core::kFend) p = core::takeDataByte(p, &value) - 1;
    if (channel > kMaxTlmChannel) {
      reporter.report(core::Damage::kCorruptData);
    } else {
      frame.raw_value[channel] = value;
      if constexpr (kCarried) {
        frame.carried[channel >> 6] |= uint64_t{1} << (channel & 63);
      }
    }
    if (++p >= bytes.limit) return stopped();
    if (*p == core::kFend) break;
  }
  if (sink) sink(frame);
  stream.moveTo(p + 1);
  stream.header().clear();
}

}  // namespace

void readTlmBody(core::CaptureStream& stream, core::DamageReporter& reporter,
                 TlmReading& reading, const TlmFrameSink& sink) {
  readBody<false>(stream, reporter, reading, sink);
}

void readTlmBodyCarried(core::CaptureStream& stream,
                        core::DamageReporter& reporter, TlmReading& reading,
                        const TlmFrameSink& sink) {
  readBody<true>(stream, reporter, reading, sink);
}

void walkTlmFrames(core::CaptureStream& stream, core::DamageReporter& reporter,
                   TlmReading& reading, const TlmFrameSink& sink) {
  core::walkAllFrames(
      stream, reporter, core::FrameKind::kTlm,
      [&](core::CaptureStream& s) { readTlmBody(s, reporter, reading, sink); });
}

}  // namespace tlm
