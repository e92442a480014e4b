/*
 * Walks captures built byte by byte and checks which frames come out, with which body bytes, frame
 * lengths and damage counts. Many tests go through walkCapture, whose callback decodes a frame's
 * body itself, reports an overlong frame and leaves the stream just past the closing FEND. Others
 * drive the stream directly for refill, rewind, opening, read errors and progress, and one checks
 * the FEND index. Several place the same frames at different distances from a block edge, because
 * the stream reads in blocks and no result may depend on where they end.
 */
#include "core/capture/capture_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/capture/fend_index.h"
#include "core/console/console.h"
#include "core/run/screen_reporter.h"
#include "tests/support/test_dirs.h"
#include "tests/support/walk_fakes.h"
#include "tools/capture_builder.h"

namespace {

using test_support::ScopedTempDir;
using test_support::writeFile;

using capture_builder::ax25Address;

// FEND 00, addresses DEST-0 SRC-1, control, PID, body as given (raw).
std::string frame(const std::string& dest, const std::string& body,
                  const std::string& src = "PACSAT") {
  // The explicit length of 2 keeps the zero command byte, which would otherwise end the string.
  // The true flag marks the source as the last address. Before the body stand 18 bytes: FEND,
  // command, 14 of addresses, control and PID.
  return std::string("\xC0\x00", 2) + ax25Address(dest, 0, false) +
         ax25Address(src, 1, true) + "\x03\xF0" + body + "\xC0";
}

// Collects the unescaped body bytes of each wanted frame.
struct Walk {
  std::vector<std::string> bodies;
  std::vector<int> lengths;  // frame length count at each closing FEND
};

// Each call makes its own reporter, so the counts cover this walk alone. A negative stop_after
// lets the walk run to the end of the capture.
Walk walkCapture(const std::string& bytes, core::FrameKind kind,
                 core::MemoryScreen* screen = nullptr, int stop_after = -1,
                 core::FileErrorCounts* counts = nullptr) {
  core::MemoryScreen local;
  core::ScreenReporter reporter(screen ? *screen : local);
  reporter.startFile("CAP.RAW");
  core::CaptureStream stream(core::kLongHeaderCapacity);
  test_support::openBytes(stream, bytes);
  Walk walk;
  core::walkFrames(
      stream, reporter, kind,
      [&](core::CaptureStream& s) {
        std::string body;
        const core::FrameBytes frame = s.frameBytes();
        const uint8_t* p = frame.at;
        // The test looks at raw bytes, where a data byte 0xC0 appears as an escape pair, so a FEND
        // here is a real delimiter. takeDataByte returns the place after the one or two raw bytes
        // it used.
        while (*p != core::kFend) {
          uint8_t data;
          p = core::takeDataByte(p, &data);
          body.push_back(static_cast<char>(data));
          // Once p reaches the limit the frame is given up, even if its FEND would come next, and
          // its body is not recorded. Short of the end of the bytes this is an overlong frame and
          // is reported; at the end the capture is merely cut off, which counts as no error.
          if (p >= frame.limit) {
            s.moveTo(std::min(p, frame.end));
            if (p < frame.end) core::reportFrameLengthOverflow(s, reporter);
            return;
          }
        }
        // The length is taken with the position on the closing FEND, before the move past it, so
        // the FEND is not counted.
        s.moveTo(p);
        walk.lengths.push_back(s.frameLength());
        walk.bodies.push_back(body);
        s.moveTo(p + 1);
        // The header text is emptied here so that the next frame's addresses do not follow on from
        // this frame's.
        s.header().clear();
      },
      [&] {
        return stop_after >= 0 &&
               static_cast<int>(walk.bodies.size()) >= stop_after;
      });
  EXPECT_TRUE(stream.close().ok());
  if (counts) *counts = reporter.counts();
  return walk;
}

TEST(CaptureStreamTest, FramesBetweenDelimitersAreFound) {
  struct Case {
    const char* what;
    std::string capture;
    std::vector<std::string> bodies;
  };
  const std::string two = frame("STATUS", "AB") + frame("STATUS", "CD");
  // A FEND taken as the end of one frame does not open the next, so a second frame that shares it
  // is lost. FESC before "A" stays in the data, and the "A" with it. The cut frame keeps 20 bytes,
  // the 18 before the body and "CD", and has no closing FEND.
  const Case cases[] = {
      {"empty capture", "", {}},
      {"two frames, each with its own FENDs", two, {"AB", "CD"}},
      {"garbage ahead, starts mid-frame",
       std::string("xyz\x00\x01", 5) + "\xC0" + two,
       {"AB", "CD"}},
      {"other frame kinds passed over",
       frame("TLM", "zz") + frame("STATUS", "AB") + frame("WOD", "qq"),
       {"AB"}},
      {"port 1 command byte passed over",
       std::string("\xC0\x10", 2) + frame("STATUS", "XX").substr(2) +
           frame("STATUS", "AB"),
       {"AB"}},
      {"a shared FEND hides the second frame",
       frame("STATUS", "AB") + frame("STATUS", "CD").substr(1),
       {"AB"}},
      {"escapes decode in the body",
       frame("STATUS",
             "\xDB\xDC\xDB\xDD\xDB"
             "A"),
       {"\xC0\xDB\xDB"
        "A"}},
      {"a cut frame is not complete",
       frame("STATUS", "AB") + frame("STATUS", "CDEF").substr(0, 20),
       {"AB"}},
  };
  for (const Case& c : cases) {
    Walk walk = walkCapture(c.capture, core::FrameKind::kStatus);
    EXPECT_EQ(walk.bodies, c.bodies) << c.what;
  }
}

TEST(CaptureStreamTest, EscapedByteCountsTwoInTheFrameLength) {
  // 14 address bytes, control, PID: the body starts at count 16.
  Walk plain = walkCapture(frame("STATUS", "A"), core::FrameKind::kStatus);
  Walk escaped =
      walkCapture(frame("STATUS", "\xDB\xDC"), core::FrameKind::kStatus);
  ASSERT_EQ(plain.lengths.size(), 1u);
  ASSERT_EQ(escaped.lengths.size(), 1u);
  // The count leaves out the opening FEND and the command byte: 16 bytes before the body and 1 of
  // body make 17. The escape pair adds 2 for one decoded byte.
  EXPECT_EQ(plain.lengths[0], 17);
  EXPECT_EQ(escaped.lengths[0], 18);
}

TEST(CaptureStreamTest, BlockEdgesAreInvisible) {
  // Put the byte of interest at the last place of the first 65535-byte
  // block: an escape's FESC, a frame's opening FEND, a frame's closing FEND.
  const size_t edge = core::kBlockSize - 1;
  struct Case {
    const char* what;
    size_t offset_in_frame;  // which byte of the frame lands on the edge
    std::string body;
    std::string expected;
  };
  const std::string f = frame("STATUS",
                              "\xDB\xDC"
                              "B");
  const Case cases[] = {
      {"FESC last in block", 18,
       "\xDB\xDC"
       "B",
       "\xC0"
       "B"},
      {"opening FEND last in block", 0,
       "\xDB\xDC"
       "B",
       "\xC0"
       "B"},
      {"KISS command last in block", 1,
       "\xDB\xDC"
       "B",
       "\xC0"
       "B"},
      {"closing FEND last in block", f.size() - 1,
       "\xDB\xDC"
       "B",
       "\xC0"
       "B"},
  };
  for (const Case& c : cases) {
    std::string fr = frame("STATUS", c.body);
    // The filler is shorter than the edge by the offset, so that byte of the frame lands at index
    // 65534: with offset 18 the frame starts at 65516.
    std::string capture(edge - c.offset_in_frame, 'x');
    capture[0] = '\xC0';
    // The filler ends with its own FEND; without it the frame's opening FEND would be taken as the
    // filler's end and the frame missed.
    capture.back() = '\xC0';
    capture += fr + frame("STATUS", "Z");
    ASSERT_EQ(static_cast<uint8_t>(capture[edge]),
              static_cast<uint8_t>(fr[c.offset_in_frame]));
    Walk walk = walkCapture(capture, core::FrameKind::kStatus);
    std::vector<std::string> expected = {c.expected, "Z"};
    EXPECT_EQ(walk.bodies, expected) << c.what;
  }
}

TEST(CaptureStreamTest, FramesRunningToTheLimitReadAlikeAtEveryPlaceOfAnEdge) {
  // Frames that reach as far as the checks go: where the edge of the first
  // block falls in them must change nothing.
  const std::string next = frame("STATUS", "next");
  std::string no_extension("\xC0\x00", 2);
  // 40 addresses of 7 bytes make 280: the 36th ends at byte 252, the 37th at 259, past the 254
  // allowed.
  for (int i = 0; i < 40; ++i) no_extension += ax25Address("STATUS", 0, false);
  no_extension += "\xC0";
  const std::string frames[] = {
      // 254 bytes with escape pairs: passes; 255 fails on its last byte.
      frame("STATUS", std::string(200, 'a') + std::string(19, '\xDB') +
                          std::string(19, '\xDC')),
      frame("STATUS", std::string(199, 'a') + "\xDB\xDC" +
                          std::string(19, '\xDB') + std::string(18, '\xDD')),
      // Runs on past the limit; an address field without an extension bit
      // fails after its 37th address, inside the frame's reach.
      frame("STATUS", std::string(300, 'b')),
      no_extension,
  };
  for (const std::string& f : frames) {
    core::FileErrorCounts alone_counts;
    core::MemoryScreen screen;
    // Reference run with the frame well inside the first block. The frame after it shows that the
    // walk resumes when the first is refused.
    const Walk alone = walkCapture(f + next, core::FrameKind::kStatus, &screen,
                                   -1, &alone_counts);
    // The last byte of the first block is the one at offset "at" in f + next, from f's opening
    // FEND to the second byte of next.
    for (size_t at = 0; at < f.size() + 2; ++at) {
      std::string capture(core::kBlockSize - 1 - at, 'x');
      capture[0] = '\xC0';
      capture.back() = '\xC0';
      core::FileErrorCounts counts;
      const Walk walk = walkCapture(
          capture + f + next, core::FrameKind::kStatus, &screen, -1, &counts);
      ASSERT_EQ(walk.bodies, alone.bodies) << f.size() << " " << at;
      ASSERT_EQ(walk.lengths, alone.lengths) << f.size() << " " << at;
      ASSERT_EQ(counts.frame_length, alone_counts.frame_length) << at;
      ASSERT_EQ(counts.call_sign, alone_counts.call_sign) << at;
    }
  }
}

TEST(CaptureStreamTest, FendIndexMatchesTheBytesForEveryScan) {
  std::mt19937 random(3);
  alignas(64) uint8_t bytes[64 * 40];
  // One word for each 64 bytes: byte i answers to bit i % 64 of word i / 64, lowest bit first.
  uint64_t bits[40];
  for (core::FendScan scan : {core::FendScan::kAvx2, core::FendScan::kSse2,
                              core::FendScan::kPortable}) {
    if (!core::fendScanAvailable(scan)) continue;
    for (int round = 0; round < 200; ++round) {
      // Dense and sparse FENDs, and their neighbours 0xC1 and 0xBF.
      const unsigned density = round % 8;
      for (uint8_t& b : bytes) {
        const unsigned pick = random() % 8;
        // Density 0 adds no FENDs beyond chance ones; 7 makes about seven bytes in eight a FEND.
        b = pick < density ? 0xC0 : pick == 7 ? 0xC1 : random() & 0xFF;
      }
      core::indexFends(scan, bytes, 40, bits);
      for (size_t i = 0; i < sizeof bytes; ++i) {
        ASSERT_EQ((bits[i / 64] >> (i % 64)) & 1, bytes[i] == 0xC0 ? 1u : 0u)
            << static_cast<int>(scan) << " " << i;
      }
    }
  }
}

// A capture whose second block cannot be read, with a frame that begins
// near the end of the first one: the stream reads the second block early
// to have the frame whole, and the error counts only if the walk goes on
// past the bytes of the first.
TEST(CaptureStreamTest, ReadErrorOfABlockReadEarlyCountsOnceItIsReached) {
  const std::string first = frame("WODCH", "list");
  // The frame starts 100 bytes before the edge and is 23 bytes long, so it is complete in the
  // first block. The next block is still wanted early, because a frame may reach further than 100
  // bytes.
  std::string capture(core::kBlockSize - 100, 'x');
  capture[0] = '\xC0';
  capture.back() = '\xC0';
  capture += first + std::string(core::kBlockSize, 'y') + frame("WODCH", "z");
  for (bool stop_after_first : {true, false}) {
    core::CaptureStream stream(core::kLongHeaderCapacity);
    stream.open(std::make_unique<test_support::FailingSource>(
        capture, core::kBlockSize));
    test_support::DamageCollector reporter;
    int read = 0;
    core::walkFrames(
        stream, reporter, core::FrameKind::kWodChannels,
        [&](core::CaptureStream& s) {
          ++read;
          s.skipToFrameEnd();
        },
        [&] { return stop_after_first && read == 1; });
    // The second WODCH frame lies beyond the failed read, so one frame is read either way.
    EXPECT_EQ(read, 1);
    // When the stop test ends the walk first, the failed early read leaves both status() and
    // close() at 0.
    EXPECT_EQ(stream.status().exitCode(), stop_after_first ? 0 : EIO);
    EXPECT_EQ(stream.close().exitCode(), stop_after_first ? 0 : EIO);
  }
}

TEST(CaptureStreamTest, ProgressIsToldOncePerBlock) {
  struct Observer : core::ProgressObserver {
    void blockRead(uint64_t consumed, uint64_t size) override {
      told.emplace_back(consumed, size);
    }
    std::vector<std::pair<uint64_t, uint64_t>> told;
  };
  // Frames across every edge; 3 blocks and a part.
  std::string capture;
  while (capture.size() < 3 * core::kBlockSize + 1000) {
    capture += frame("STATUS", std::string(capture.size() % 200, 's'));
  }
  core::CaptureStream stream(core::kLongHeaderCapacity);
  Observer observer;
  stream.setProgressObserver(&observer);
  test_support::openBytes(stream, capture);
  test_support::DamageCollector reporter;
  core::walkAllFrames(stream, reporter, core::FrameKind::kStatus,
                      [](core::CaptureStream& s) { s.skipToFrameEnd(); });
  // Four reads, each told the bytes before it but for those of a frame
  // carried over, and the end.
  ASSERT_EQ(observer.told.size(), 5u);
  EXPECT_EQ(observer.told.front().first, 0u);
  for (size_t i = 1; i < 4; ++i) {
    // Bytes of a frame that crosses the edge are carried over and not yet told as consumed, so the
    // figure may fall short of i whole blocks; 300 leaves room for the longest frame.
    EXPECT_LE(observer.told[i].first, i * core::kBlockSize);
    EXPECT_GE(observer.told[i].first, i * core::kBlockSize - 300);
  }
  EXPECT_EQ(observer.told.back().first, capture.size());
  for (const auto& t : observer.told) EXPECT_EQ(t.second, capture.size());
}

TEST(CaptureStreamTest, LargeCaptureSpanningManyBlocks) {
  std::string capture;
  int frames = 0;
  while (capture.size() < 5 * core::kBlockSize) {
    capture +=
        frame("STATUS", std::string("\xDB\xDC", 2) + std::to_string(frames));
    ++frames;
  }
  Walk walk = walkCapture(capture, core::FrameKind::kStatus);
  ASSERT_EQ(static_cast<int>(walk.bodies.size()), frames);
  EXPECT_EQ(walk.bodies.back(), "\xC0" + std::to_string(frames - 1));
}

TEST(CaptureStreamTest, StopTestEndsTheWalkBeforeTheNextStep) {
  std::string capture = frame("WODCH", "1") + frame("WODCH", "2");
  // With stop_after 1 the stop test turns true after the first body, and the second frame is left
  // unread.
  Walk walk = walkCapture(capture, core::FrameKind::kWodChannels, nullptr, 1);
  EXPECT_EQ(walk.bodies, std::vector<std::string>{"1"});
}

TEST(CaptureStreamTest, FrameLengthLimitIs254Bytes) {
  // 16 bytes of header and control, then the body up to the closing FEND.
  core::FileErrorCounts counts;
  core::MemoryScreen screen;
  Walk ok = walkCapture(frame("STATUS", std::string(254 - 16, 'a')),
                        core::FrameKind::kStatus, &screen, -1, &counts);
  EXPECT_EQ(ok.bodies.size(), 1u);
  EXPECT_EQ(counts.frame_length, 0);

  Walk over = walkCapture(
      frame("STATUS", std::string(255 - 16, 'a')) + frame("STATUS", "next"),
      core::FrameKind::kStatus, &screen, -1, &counts);
  // At 255 bytes the frame is dropped and reported, and the walk picks up the next one.
  EXPECT_EQ(over.bodies, std::vector<std::string>{"next"});
  EXPECT_EQ(counts.frame_length, 1);
  EXPECT_EQ(screen.rowText(22),
            "File: CAP.RAW - Frame Length Overflow Error Logged");

  // An escape pair counts two: 237 plain bytes and one pair make 255.
  Walk escaped =
      walkCapture(frame("STATUS", std::string(255 - 16 - 2, 'a') + "\xDB\xDC"),
                  core::FrameKind::kStatus, &screen, -1, &counts);
  EXPECT_TRUE(escaped.bodies.empty());
  // 1 and not 2, because each walk overwrites counts with its own.
  EXPECT_EQ(counts.frame_length, 1);
}

TEST(CaptureStreamTest, RewindReadsTheCaptureAgain) {
  ScopedTempDir dir;
  std::string bytes(core::kBlockSize + 10, 'q');
  bytes.back() = 'z';
  // From a file, as the programs read it.
  writeFile(dir.file("A.RAW"), bytes);
  core::CaptureStream stream(core::kShortHeaderCapacity);
  ASSERT_TRUE(stream.open(dir.file("A.RAW")).ok());
  // refill() returns false at the end of the capture; this pass takes one full block and one of 10
  // bytes.
  size_t total = 0;
  while (stream.refill()) total += stream.blockSize();
  EXPECT_EQ(total, bytes.size());
  ASSERT_TRUE(stream.rewind().ok());
  ASSERT_TRUE(stream.refill());
  EXPECT_EQ(stream.blockSize(), core::kBlockSize);
  // The last byte is 'z', so 'q' shows that the first block is back.
  EXPECT_EQ(stream.current(), 'q');
  EXPECT_TRUE(stream.close().ok());
}

TEST(CaptureStreamTest, FileAndMemoryGiveTheSameBlocks) {
  ScopedTempDir dir;
  std::string bytes(2 * core::kBlockSize + 100, 'q');
  writeFile(dir.file("A.RAW"), bytes);
  core::CaptureStream from_file(core::kShortHeaderCapacity);
  ASSERT_TRUE(from_file.open(dir.file("A.RAW")).ok());
  core::CaptureStream from_memory(core::kShortHeaderCapacity);
  test_support::openBytes(from_memory, bytes);
  for (size_t block : {core::kBlockSize, core::kBlockSize, size_t{100}}) {
    ASSERT_TRUE(from_file.refill());
    ASSERT_TRUE(from_memory.refill());
    EXPECT_EQ(from_file.blockSize(), block);
    EXPECT_EQ(from_memory.blockSize(), block);
  }
  EXPECT_FALSE(from_file.refill());
  EXPECT_FALSE(from_memory.refill());
}

TEST(CaptureStreamTest, OpenFailsWithTheErrorNumber) {
  ScopedTempDir dir;
  core::CaptureStream stream(core::kShortHeaderCapacity);
  core::Status status = stream.open(dir.file("NONE.RAW"));
  // 2 is ENOENT; the message carries the number and the system's text for it.
  EXPECT_EQ(status.exitCode(), 2);
  EXPECT_NE(status.message().find("I/O error 2 (No such file or directory)"),
            std::string::npos);
}

TEST(CaptureStreamTest, NamesAreMatchedWithoutRegardToCase) {
  ScopedTempDir dir;
  writeFile(dir.file("pa920419.raw"), "abc");
  core::CaptureStream stream(core::kShortHeaderCapacity);
  ASSERT_TRUE(stream.open(dir.file("PA920419.RAW")).ok());
  ASSERT_TRUE(stream.refill());
  EXPECT_EQ(stream.blockSize(), 3u);
}

}  // namespace
