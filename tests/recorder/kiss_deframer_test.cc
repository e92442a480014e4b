/*
 * Feeds byte streams to a KissDeframer and compares the frames it hands to the callback, and its
 * drop counts, with what is expected. The deframer keeps its state between calls to feed, so a
 * frame may arrive over several calls; the end of a connection is where an open frame can no
 * longer go on. Frames come without their FENDs but with the type byte, and with escapes left as
 * sent.
 */
#include "recorder/kiss_deframer.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace recorder {
namespace {

struct Outcome {
  std::vector<std::string> frames;
  DropCounts counts;
};

// Feeds `stream` as one connection, in pieces of `piece` bytes.
Outcome deframe(const std::string& stream, size_t piece, bool cut = true) {
  KissDeframer deframer;
  Outcome outcome;
  deframer.connectionStarted();
  for (size_t at = 0; at < stream.size(); at += piece) {
    const std::string part = stream.substr(at, piece);
    deframer.feed(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(part.data()),
                                 part.size()),
        [&](std::span<const uint8_t> frame) {
          outcome.frames.emplace_back(frame.begin(), frame.end());
          return true;
        });
  }
  // Ending the connection turns a frame that is still open into a cut one, so the counts are read
  // after this.
  if (cut) deframer.connectionEnded();
  outcome.counts = deframer.counts();
  return outcome;
}

// Builds text from numbers, so that a 0x00 byte can stand inside it; a std::string made from a
// plain literal would end there.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (const int value : values) text += static_cast<char>(value);
  return text;
}

TEST(KissDeframerTest, KeepsWholeFramesAsSentAndCountsTheRest) {
  const std::string a = bytes({0x00, 0x41, 0xDB, 0xDC, 0x42});  // escape kept
  const std::string b = bytes({0x00, 0x43});
  const std::string port1 = bytes({0x10, 0x44});
  // The type byte counts towards the length: 1 + 1023 gives the 1,024 bytes that are still kept,
  // and 1 + 1024 below is one too many.
  const std::string longest = bytes({0x00}) + std::string(1023, 'x');
  const std::string too_long = bytes({0x00}) + std::string(1024, 'y');
  const std::string fend = "\xC0";
  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> frames;
    // The values below stand in the order outside bytes, cut frames, long frames, empty frames.
    DropCounts counts;
  } cases[] = {
      {"own FENDs", fend + a + fend + fend + b + fend, {a, b}, {}},
      {"shared FEND", fend + a + fend + b + fend, {a, b}, {}},
      {"FENDs repeated", fend + fend + fend + a + fend + fend, {a}, {}},
      {"begins inside a frame", "tail" + fend + a + fend, {a}, {4, 0, 0, 0}},
      {"bytes between frames",
       fend + a + fend + "junk" + fend + b + fend,
       {a, b},
       {4, 0, 0, 0}},
      {"empty frame",
       fend + bytes({0x00}) + fend + a + fend,
       {a},
       {0, 0, 0, 1}},
      {"a data frame of port 1", fend + port1 + fend, {port1}, {}},
      {"1,024 bytes", fend + longest + fend, {longest}, {}},
      {"1,025 bytes, then a frame",
       fend + too_long + fend + a + fend,
       {a},
       {0, 0, 1, 0}},
      {"cut by the end of the connection",
       fend + a + fend + b,
       {a},
       {0, 1, 0, 0}},
      {"endless",
       fend + a + fend + bytes({0x00}) + std::string(300000, 'z'),
       {a},
       {0, 0, 1, 0}},
  };
  // The endless case has no closing FEND after its 300,001 bytes, yet it counts as one long frame
  // and not as a cut one too.
  for (const Case& c : cases) {
    // Where the pieces end must not matter.
    for (const size_t piece : {c.stream.size(), size_t{1}, size_t{7}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " +
                   std::to_string(piece));
      const Outcome outcome = deframe(c.stream, piece);
      EXPECT_EQ(outcome.frames, c.frames);
      EXPECT_EQ(outcome.counts.outside_bytes, c.counts.outside_bytes);
      EXPECT_EQ(outcome.counts.cut_frames, c.counts.cut_frames);
      EXPECT_EQ(outcome.counts.long_frames, c.counts.long_frames);
      EXPECT_EQ(outcome.counts.empty_frames, c.counts.empty_frames);
    }
  }
}

TEST(KissDeframerTest, ANewConnectionHuntsForItsFirstFend) {
  KissDeframer deframer;
  std::vector<std::string> frames;
  auto feed = [&](const std::string& text) {
    deframer.feed(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                                 text.size()),
        [&](std::span<const uint8_t> frame) {
          frames.emplace_back(frame.begin(), frame.end());
          return true;
        });
  };
  deframer.connectionStarted();
  // The length is given because the text holds 0x00 bytes. The frame 0x00, t, w is still open when
  // the connection ends: the one cut frame.
  feed(std::string("\xC0\x00one\xC0\x00tw", 9));
  deframer.connectionEnded();
  deframer.connectionStarted();
  // The rest of the cut frame is no frame of this connection.
  feed(std::string("o\xC0\x00three\xC0", 9));
  EXPECT_EQ(frames, (std::vector<std::string>{std::string("\x00one", 4),
                                              std::string("\x00three", 6)}));
  EXPECT_EQ(deframer.counts().cut_frames, 1u);
  // The single "o" before the first FEND of the second connection.
  EXPECT_EQ(deframer.counts().outside_bytes, 1u);
}

}  // namespace
}  // namespace recorder
