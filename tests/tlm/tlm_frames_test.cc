#include "tlm/tlm_frames.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "core/capture/frame_header.h"
#include "core/console/console.h"
#include "core/run/error_log.h"
#include "core/run/screen_reporter.h"
#include "tests/support/walk_fakes.h"
#include "tools/capture_builder.h"

namespace {

using capture_builder::byteString;
using capture_builder::CaptureBuilder;
using capture_builder::timeField;
using capture_builder::utcSeconds;

struct Walked {
  std::vector<tlm::TlmFrame> frames;  // as the sink saw them
  tlm::TlmReading reading;
  core::FileErrorCounts counts;
  core::MemoryScreen screen;

  int completeFrames() const { return static_cast<int>(frames.size()); }
  // Channel 0..70 of frame 1..completeFrames().
  int rawValue(int channel, int frame) const {
    return frames[frame - 1].raw_value[channel];
  }
  std::string frameTime(int frame) const {
    char text[8];
    core::writeTimeOfDay(frames[frame - 1].seconds, text);
    return std::string(text, sizeof text);
  }
};

void walk(const std::string& bytes, Walked* out, bool with_sink = true) {
  core::ScreenReporter reporter(out->screen);
  reporter.startFile("CAP.RAW");
  core::CaptureStream stream(core::kLongHeaderCapacity);
  test_support::openBytes(stream, bytes);
  tlm::TlmFrameSink sink;
  if (with_sink) {
    sink = [&](const tlm::TlmFrame& frame) { out->frames.push_back(frame); };
  }
  tlm::walkTlmFrames(stream, reporter, out->reading, sink);
  out->counts = reporter.counts();
}

const int32_t kTime = utcSeconds(1992, 4, 19, 13, 5, 9);

// A TLM frame whose information field after the time is `pairs` exactly as
// sent, followed by `after` (raw bytes behind its closing FEND).
std::string tlmFrame(const std::string& pairs, const std::string& after = "") {
  CaptureBuilder b;
  b.frameAsSent("TLM", 0, "PACSAT", 11, timeField(kTime) + pairs);
  b.raw(after);
  return b.take();
}

TEST(TlmPairLoopTest, FramesOfPairs) {
  const struct {
    const char* name;
    std::string capture;
    int complete;
    std::map<int, int> raw;  // channel -> value in frame 1; others 0
    uint32_t corrupt;
  } kCases[] = {
      {"channel 70 is stored", tlmFrame(byteString({70, 5})), 1, {{70, 5}}, 0},
      {"channel 71 is dropped whole",
       tlmFrame(byteString({1, 9, 71, 7, 2, 8})),
       1,
       {{1, 9}, {2, 8}},
       1},
      {"escaped values",
       tlmFrame(byteString({3, 0xDB, 0xDC, 4, 0xDB, 0xDD})),
       1,
       {{3, 0xC0}, {4, 0xDB}},
       0},
      {"a lone FESC value stays 0xDB",
       tlmFrame(byteString({5, 0xDB, 6, 1})),
       1,
       {{5, 0xDB}, {6, 1}},
       0},
      {"channel 0xDB is corrupt, its next byte the value",
       tlmFrame(byteString({0xDB, 0x05, 0x06, 0x07})),
       1,
       {{6, 7}},
       1},
      {"channel 0xDB takes an escaped value whole",
       tlmFrame(byteString({0xDB, 0xDB, 0xDC, 0x08, 0x09})),
       1,
       {{8, 9}},
       1},
      {"a channel twice keeps the later value",
       tlmFrame(byteString({2, 1, 2, 200})),
       1,
       {{2, 200}},
       0},
      // The FEND after the time field stands where a channel would: corrupt,
      // and the byte behind it is its value; reading runs on into what
      // follows until a FEND comes in a channel position.
      {"FEND right after the time",
       tlmFrame("", byteString({0x09, 0x05, 0x06, 0xC0})),
       1,
       {{5, 6}},
       1},
      // An odd byte count leaves the closing FEND as a value (never
      // unescaped, stored raw); the frame ends at the next FEND in a
      // channel position.
      {"odd byte count",
       tlmFrame(byteString({1, 2, 3}), byteString({7, 8, 0xC0})),
       1,
       {{1, 2}, {3, 0xC0}, {7, 8}},
       0},
      {"odd byte count cut by the end",
       tlmFrame(byteString({1, 2, 3})),
       0,
       {},
       0},
      {"no closing FEND", tlmFrame(byteString({1, 2})).substr(0, 24), 0, {}, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Walked w;
    walk(c.capture, &w);
    ASSERT_EQ(w.completeFrames(), c.complete);
    EXPECT_EQ(w.counts.corrupt_data, c.corrupt);
    EXPECT_EQ(w.counts.frame_length, 0u);
    EXPECT_EQ(w.reading.bodies_read, 1u);
    EXPECT_EQ(w.reading.satellite_name, "PACSAT");
    if (c.complete == 0) continue;
    EXPECT_EQ(w.frameTime(1), "13:05:09");
    for (int ch = 0; ch <= tlm::kMaxTlmChannel; ++ch) {
      auto it = c.raw.find(ch);
      EXPECT_EQ(w.rawValue(ch, 1), it == c.raw.end() ? 0 : it->second)
          << "channel " << ch;
    }
  }
}

TEST(TlmPairLoopTest, AFrameCutInsideItsTimeFieldLeavesNothing) {
  // Name and date stay those of the last frame whose time was whole.
  for (size_t kept = 0; kept < 4; ++kept) {
    CaptureBuilder b;
    b.tlm("LUSAT", kTime, {{1, 2}});
    const size_t first = b.size();
    b.tlm("DOVE", kTime + 86400, {{1, 3}});
    b.cutAt(first + 2 + 14 + 2 + kept);
    Walked w;
    walk(b.bytes(), &w);
    EXPECT_EQ(w.completeFrames(), 1) << kept;
    EXPECT_EQ(w.reading.bodies_read, 1u) << kept;
    EXPECT_EQ(w.reading.satellite_name, "LUSAT") << kept;
    EXPECT_EQ(w.reading.time().day, 19) << kept;
  }
}

TEST(TlmPairLoopTest, PairsReadAlikeAtEveryPlaceOfABlockEdge) {
  // Wherever the edge of the first block falls in the frame (its bytes
  // there are carried in front of the next block), the same frame.
  const std::string frame =
      tlmFrame(byteString({1, 9, 3, 0xDB, 0xDC, 71, 7, 70, 0xC0 - 1, 2, 8}));
  for (size_t at = 0; at < frame.size(); ++at) {
    std::string lead(core::kBlockSize - 1 - at, 'x');
    lead[0] = '\xC0';
    lead.back() = '\xC0';
    Walked w;
    walk(lead + frame, &w);
    ASSERT_EQ(w.completeFrames(), 1) << at;
    EXPECT_EQ(w.rawValue(1, 1), 9) << at;
    EXPECT_EQ(w.rawValue(3, 1), 0xC0) << at;
    EXPECT_EQ(w.rawValue(70, 1), 0xBF) << at;
    EXPECT_EQ(w.rawValue(2, 1), 8) << at;
    EXPECT_EQ(w.counts.corrupt_data, 1u) << at;
    EXPECT_EQ(w.frameTime(1), "13:05:09") << at;
  }
}

TEST(TlmPairLoopTest, CorruptDataIsReportedOnRow23) {
  Walked w;
  walk(tlmFrame(byteString({71, 1, 0xC0 - 1, 2})), &w);
  EXPECT_EQ(w.screen.rowText(23), "File: CAP.RAWCorrupt Data Error Logged");
  EXPECT_EQ(w.counts.corrupt_data, 2u);
  EXPECT_EQ(w.screen.rowText(22), "");
}

TEST(TlmPairLoopTest, CorruptCountIsKeptWhole) {
  // 40000 bad pairs: more than a 16-bit count can hold.
  std::string pairs;
  for (int i = 0; i < 100; ++i) pairs += byteString({99, 1});
  CaptureBuilder b;
  for (int f = 0; f < 400; ++f) {
    b.frameAsSent("TLM", 0, "PACSAT", 11, timeField(kTime + f) + pairs);
  }
  Walked w;
  walk(b.bytes(), &w);
  EXPECT_EQ(w.completeFrames(), 400);
  EXPECT_EQ(w.counts.corrupt_data, 40000u);
  EXPECT_EQ(core::formatLogRow("CAP.RAW", w.counts),
            "CAP.RAW    40000        0        0");
}

TEST(TlmPairLoopTest, OverflowSkipsTheFrameAndItsValuesDoNotLeak) {
  CaptureBuilder b;
  b.oversized("TLM", "PACSAT", 300, kTime)
      .tlm("LUSAT", kTime + 60, {{30, 44}})
      .oversized("TLM", "WEBER", 260, kTime + 120);
  Walked w;
  walk(b.bytes(), &w);
  ASSERT_EQ(w.completeFrames(), 1);
  EXPECT_EQ(w.counts.frame_length, 2u);
  EXPECT_EQ(w.screen.rowText(22),
            "File: CAP.RAW - Frame Length Overflow Error Logged");
  // The oversized frame ahead read channels 0..17 before it overflowed.
  EXPECT_EQ(w.rawValue(0, 1), 0);
  EXPECT_EQ(w.rawValue(1, 1), 0);
  EXPECT_EQ(w.rawValue(30, 1), 44);
  EXPECT_EQ(w.frameTime(1), "13:06:09");
  // Name and date come from the last TLM frame read, the one that overflowed.
  EXPECT_EQ(w.reading.satellite_name, "WEBER");
  EXPECT_EQ(w.reading.time().minute, 7);
  EXPECT_EQ(w.reading.bodies_read, 3u);
}

TEST(TlmFrameSinkTest, SeesEveryFrameAcrossBlocks) {
  CaptureBuilder b;
  const int kFrames = 9000;
  for (int f = 0; f < kFrames; ++f) {
    b.tlm("PACSAT", kTime + f,
          {{0, static_cast<uint8_t>(f % 251)},
           {static_cast<uint8_t>(f % 71), 7}});
  }
  b.frame("TLMX", 0, "DOVE", 1, timeField(kTime) + byteString({70, 70}));
  Walked w;
  walk(b.bytes(), &w);
  ASSERT_EQ(w.completeFrames(), kFrames + 1);
  for (int f = 1; f <= kFrames; ++f) {
    const int channel = (f - 1) % 71;
    ASSERT_EQ(w.rawValue(0, f), channel == 0 ? 7 : (f - 1) % 251) << f;
    ASSERT_EQ(w.rawValue(channel, f), 7) << f;
    ASSERT_EQ(w.rawValue(channel == 5 ? 6 : 5, f), 0) << f;
  }
  EXPECT_EQ(w.frameTime(kFrames), "15:35:08");
  // Only the first three letters of the destination count; the name starts
  // at character 7 whatever the destination's length.
  EXPECT_EQ(w.rawValue(70, kFrames + 1), 70);
  EXPECT_EQ(w.reading.satellite_name, " DOVE");
}

TEST(TlmFrameSinkTest, WithoutASinkTheFramesAreStillChecked) {
  Walked w;
  walk(tlmFrame(byteString({1, 2, 80, 1})) +
           tlmFrame(byteString({1, 2})).substr(0, 24),
       &w, /*with_sink=*/false);
  EXPECT_EQ(w.reading.bodies_read, 2u);
  EXPECT_EQ(w.counts.corrupt_data, 1u);
  EXPECT_EQ(w.reading.satellite_name, "PACSAT");
  EXPECT_EQ(w.reading.time().hour, 13);
}

}  // namespace
