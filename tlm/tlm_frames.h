// TLM frames: housekeeping telemetry, a spacecraft time followed by
// (channel, raw value) pairs. VALTAB walks a capture's TLM frames twice:
// first for the satellite, the date and whether there is any frame, then
// once more for its rows, taking each frame as it completes. RETITLE reads
// only the first frame's satellite and time.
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
#include <string>

#include "core/capture/spacecraft_clock.h"

namespace core {
class CaptureStream;
class DamageReporter;
}  // namespace core

namespace tlm {

inline constexpr int kMaxTlmChannel = 70;
inline constexpr int kTlmChannels = kMaxTlmChannel + 1;

// One complete frame.
struct TlmFrame {
  // 0 where not carried. The cell past channel 70 always reads 0: it is
  // what a coefficient line beyond channel 70 reads.
  std::array<uint8_t, kTlmChannels + 1> raw_value{};
  int32_t seconds = 0;  // its time (the table shows the time of day)
  // Bit c set when the frame carried channel c (0..70), for the archive's
  // empty cells (readTlmBodyCarried only; the table shows 0 for a channel
  // not carried).
  std::array<uint64_t, 2> carried{};
  bool carries(int channel) const {
    return (carried[channel >> 6] >> (channel & 63) & 1) != 0;
  }
};

// Sees each TLM frame as it completes.
using TlmFrameSink = std::function<void(const TlmFrame&)>;

// What the TLM reader keeps of the frames it has read: the satellite name
// and date of the last one, and how many bodies were read at all (complete
// or not).
struct TlmReading {
  std::string satellite_name;
  int32_t seconds = 0;
  uint64_t bodies_read = 0;
  // Of the last body read; all 0 before any was.
  core::SpacecraftTime time() const {
    return bodies_read != 0 ? core::toCalendar(seconds)
                            : core::SpacecraftTime();
  }
};

// Reads one TLM body, the cursor on its first information byte, and hands
// the frame to `sink` once it completes; without a sink the pairs are
// walked and checked but nothing is kept. Ends past the closing FEND with
// the header text empty, after an overflow report, or at the end of the
// capture (the frame then does not count).
void readTlmBody(core::CaptureStream& stream, core::DamageReporter& reporter,
                 TlmReading& reading, const TlmFrameSink& sink = {});

// readTlmBody that also fills TlmFrame::carried.
void readTlmBodyCarried(core::CaptureStream& stream,
                        core::DamageReporter& reporter, TlmReading& reading,
                        const TlmFrameSink& sink);

// Walks the whole capture from its first byte, reading every TLM body.
void walkTlmFrames(core::CaptureStream& stream, core::DamageReporter& reporter,
                   TlmReading& reading, const TlmFrameSink& sink = {});

}  // namespace tlm

#endif  // TLM_TLM_FRAMES_H_
