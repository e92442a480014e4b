#include "status/status_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "tests/support/walk_fakes.h"
#include "tools/capture_builder.h"

namespace {

using capture_builder::byteString;
using capture_builder::CaptureBuilder;
using capture_builder::utcSeconds;

struct Frames {
  std::vector<std::string> bytes;  // of each complete frame, byte_count long
  statusdump::StatusFrameTable table;
  core::FileErrorCounts counts;
};

Frames walk(const std::string& capture) {
  test_support::DamageCollector reporter;
  core::CaptureStream stream(core::kLongHeaderCapacity);
  test_support::openBytes(stream, capture);
  Frames frames;
  std::vector<statusdump::StatusFrame> seen;
  statusdump::walkStatusFrames(
      stream, reporter, frames.table,
      [&](const statusdump::StatusFrame& f) { seen.push_back(f); });
  for (const statusdump::StatusFrame& f : seen) {
    frames.bytes.emplace_back(f.status_bytes.begin(),
                              f.status_bytes.begin() + frames.table.byte_count);
  }
  frames.counts = reporter.counts();
  return frames;
}

TEST(StatusBodyTest, ReadsAlikeAtEveryPlaceOfABlockEdge) {
  // Wherever the edge of the first block falls in the frame (its bytes
  // there are carried in front of the next block), the same bytes.
  const int32_t t = utcSeconds(1992, 4, 19, 12, 0, 5);
  CaptureBuilder frame;
  frame.status("PACSAT", t, byteString({0x01, 0xC0, 0xAB, 0xDB, 0x00}));
  const std::string bytes = frame.bytes();
  for (size_t at = 0; at < bytes.size(); ++at) {
    std::string lead(core::kBlockSize - 1 - at, 'x');
    lead[0] = '\xC0';
    lead.back() = '\xC0';
    Frames f = walk(lead + bytes);
    ASSERT_EQ(f.bytes.size(), 1u) << at;
    EXPECT_EQ(f.bytes[0], byteString({0x01, 0xC0, 0xAB, 0xDB, 0x00})) << at;
    EXPECT_EQ(f.table.satellite_name, "PACSAT") << at;
  }
}

TEST(StatusBodyTest, CellsPastAFramesBytesReadZero) {
  // Every line shows the last frame's count of bytes; a shorter frame's
  // cells past its own bytes read 0, also after a longer frame that
  // overflowed.
  const int32_t t = utcSeconds(1992, 4, 19, 12, 0, 5);
  CaptureBuilder b;
  b.status("DOVE", t, "abc")
      .status("DOVE", t, std::string(240, 'q'))
      .status("DOVE", t, "de")
      .status("DOVE", t, "fghij");
  Frames f = walk(b.bytes());
  EXPECT_EQ(f.counts.frame_length, 1u);
  const std::string zero(1, '\0');
  EXPECT_EQ(f.bytes,
            (std::vector<std::string>{"abc" + zero + zero,
                                      "de" + zero + zero + zero, "fghij"}));
}

TEST(StatusBodyTest, LengthLimitAndFendAfterTheTime) {
  // A body that makes the frame 254 bytes passes, one more byte overflows.
  // 2 addresses (14) + control and PID (2) + time (4) = 20 bytes ahead.
  const int32_t t = utcSeconds(1992, 4, 19, 12, 0, 5);
  CaptureBuilder fits;
  fits.status("DOVE", t, std::string(234, 'a'));
  Frames f = walk(fits.bytes());
  ASSERT_EQ(f.bytes.size(), 1u);
  EXPECT_EQ(f.bytes[0], std::string(234, 'a'));
  CaptureBuilder over;
  over.status("DOVE", t, std::string(235, 'a')).status("DOVE", t, "z");
  f = walk(over.bytes());
  EXPECT_EQ(f.counts.frame_length, 1u);
  ASSERT_EQ(f.bytes.size(), 1u);
  EXPECT_EQ(f.bytes[0], "z");

  // An empty body stores its FEND as byte 1 and reads on to the next FEND,
  // the opening one of the next frame, which is then passed over.
  CaptureBuilder empty;
  empty.status("DOVE", t, "")
      .status("DOVE", t, "lost")
      .status("DOVE", t, "kept");
  f = walk(empty.bytes());
  ASSERT_EQ(f.bytes.size(), 2u);
  EXPECT_EQ(f.bytes[0], std::string("\xC0", 1) + std::string(3, '\0'));
  EXPECT_EQ(f.bytes[1], "kept");
}

}  // namespace
