/*
 * Checks how the AX.25 address field of a frame becomes header text, and which fields are refused
 * with a damage count. Captures are walked by parse(), which records the header at the first body
 * reached, the counts and two message rows, or by walkHeaders(), which gathers the headers of a
 * whole walk. Refusal tests put a good frame after the bad one, so that they also show that
 * reading resumes. The last test takes a ready header text and extracts the satellite name.
 */
#include "core/capture/frame_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/capture/capture_stream.h"
#include "core/console/console.h"
#include "core/run/screen_reporter.h"
#include "tests/support/walk_fakes.h"
#include "tools/capture_builder.h"

namespace {

using capture_builder::ax25Address;

struct Parsed {
  std::string header;  // header text when the first frame's body was reached
  core::FileErrorCounts counts;
  std::string row22, row24;
  bool body_reached = false;
};

// Walks `bytes` wanting every frame kind the header may start with and
// records the header text the decoder sees.
Parsed parse(const std::string& bytes,
             size_t capacity = core::kLongHeaderCapacity) {
  core::MemoryScreen screen;
  core::ScreenReporter reporter(screen);
  reporter.startFile("F.RAW");
  core::CaptureStream stream(capacity);
  test_support::openBytes(stream, bytes);
  Parsed parsed;
  // Both walks share one reporter, so damage adds up. Once the first reaches a body, the stop test
  // is already true for the second, which then replaces no header and counts nothing twice.
  for (core::FrameKind kind :
       {core::FrameKind::kTlm, core::FrameKind::kWodRecords}) {
    EXPECT_TRUE(stream.rewind().ok());
    core::walkFrames(
        stream, reporter, kind,
        [&](core::CaptureStream& s) {
          parsed.header = std::string(s.header().text());
          parsed.body_reached = true;
          s.skipToFrameEnd();
        },
        [&] { return parsed.body_reached; });
  }
  parsed.counts = reporter.counts();
  parsed.row22 = screen.rowText(22);
  parsed.row24 = screen.rowText(24);
  return parsed;
}

std::string frameWith(const std::string& addresses,
                      const std::string& body = "abc") {
  return std::string("\xC0\x00", 2) + addresses + "\x03\xF0" + body + "\xC0";
}

TEST(FrameHeaderTest, HeaderTextForms) {
  struct Case {
    const char* what;
    std::string addresses;
    std::string header;
  };
  // An address becomes its name without padding, a dash, the SSID and one blank. A blank name also
  // takes away the blank before it, so "TLM-0 " and "-0 " join to "TLM-0-0 ".
  const Case cases[] = {
      {"TLM from PACSAT-11",
       ax25Address("TLM", 0, false) + ax25Address("PACSAT", 11, true),
       "TLM-0 PACSAT-11 "},
      {"SSID 15 and 0",
       ax25Address("TLM", 15, false) + ax25Address("DOVE", 0, true),
       "TLM-15 DOVE-0 "},
      {"blank source eats the space before it",
       ax25Address("TLM", 0, false) + ax25Address("", 0, true), "TLM-0-0 "},
      {"digipeater",
       ax25Address("WOD", 0, false) + ax25Address("LUSAT", 11, false) +
           ax25Address("RELAY", 3, true),
       "WOD-0 LUSAT-11 RELAY-3 "},
  };
  for (const Case& c : cases) {
    Parsed p = parse(frameWith(c.addresses));
    EXPECT_EQ(p.header, c.header) << c.what;
    EXPECT_EQ(p.counts.call_sign, 0) << c.what;
  }
}

TEST(FrameHeaderTest, ShortHeaderIsCutAtThirtyCharacters) {
  std::string addresses =
      ax25Address("WOD", 0, false) + ax25Address("PACSAT", 11, false) +
      ax25Address("RELAYA", 12, false) + ax25Address("RELAYB", 13, true);
  Parsed p = parse(frameWith(addresses), core::kShortHeaderCapacity);
  // 6 + 10 + 10 characters fit, and 4 of RELAYB-13 make 30. The cut shortens the text but does not
  // refuse the frame.
  EXPECT_EQ(p.header, std::string("WOD-0 PACSAT-11 RELAYA-12 RELA"));
  Parsed full = parse(frameWith(addresses));
  EXPECT_EQ(full.header, "WOD-0 PACSAT-11 RELAYA-12 RELAYB-13 ");
}

TEST(FrameHeaderTest, IllegalCallSignCharactersRejectTheFrame) {
  // Every position of either address, a character above "z" or below blank.
  for (int address_index = 0; address_index < 2; ++address_index) {
    for (int position = 0; position < 6; ++position) {
      // 0x7B is the first code above "z" and 0x1F the last below blank.
      for (char bad : {'\x7B', '\x1F'}) {
        std::string addresses =
            ax25Address("TLM", 0, false) + ax25Address("PACSAT", 11, true);
        // An address has 7 bytes, six characters and then the SSID, with the characters shifted
        // left by one bit: 0x7B is stored as 0xF6.
        addresses[address_index * 7 + position] = static_cast<char>(bad << 1);
        Parsed p = parse(frameWith(addresses) +
                         frameWith(ax25Address("TLM", 0, false) +
                                   ax25Address("DOVE", 1, true)));
        // Counted also when the bad character is in the destination and the frame no longer reads
        // as TLM: the check does not depend on the wanted kind.
        EXPECT_EQ(p.counts.call_sign, 1) << address_index << position;
        EXPECT_EQ(p.header, "TLM-0 DOVE-1 ") << "the next frame is read";
        EXPECT_EQ(p.row24, "File: F.RAW - Illegal Call Sign Error Logged");
      }
    }
  }
}

TEST(FrameHeaderTest,
     AddressFieldWithoutExtensionBitOverflowsAfter37Addresses) {
  std::string addresses;
  // The length limit of 254 bytes stops the field: 36 addresses take 252 bytes, the 37th ends at
  // 259.
  for (int i = 0; i < 40; ++i) addresses += ax25Address("TLM", 0, false);
  Parsed p =
      parse(frameWith(addresses) + frameWith(ax25Address("TLM", 0, false) +
                                             ax25Address("DOVE", 1, true)));
  EXPECT_EQ(p.counts.frame_length, 1);
  EXPECT_EQ(p.counts.call_sign, 0);
  EXPECT_EQ(p.row22, "File: F.RAW - Frame Length Overflow Error Logged");
  EXPECT_EQ(p.header, "TLM-0 DOVE-1 ");
}

TEST(FrameHeaderTest, AddressFieldReadsAlikeAtEveryPlaceOfABlockEdge) {
  // Wherever the edge of the first block falls in the field (its bytes
  // there are carried in front of the next block), the same text and the
  // same checks.
  const std::string good = frameWith(
      ax25Address("WOD", 0, false) + ax25Address("PACSAT", 11, false) +
      ax25Address("RELAYA", 12, false) + ax25Address("RELAYB", 13, true));
  std::string bad = good;
  // 2 for FEND and command, 7 for the first address, 3 more: the "S" of PACSAT.
  bad[2 + 7 + 3] = static_cast<char>(0x7B << 1);  // in PACSAT
  const std::string next =
      frameWith(ax25Address("TLM", 0, false) + ax25Address("DOVE", 1, true));
  // The frame's byte at offset "at" takes the last place of the first block.
  for (size_t at = 0; at < good.size(); ++at) {
    std::string lead(core::kBlockSize - 1 - at, 'x');
    lead[0] = '\xC0';
    lead.back() = '\xC0';
    for (size_t capacity :
         {core::kShortHeaderCapacity, core::kLongHeaderCapacity}) {
      Parsed p = parse(lead + good, capacity);
      // The full text has 36 characters, so substr shortens it for the 30-character header alone.
      EXPECT_EQ(p.header, std::string("WOD-0 PACSAT-11 RELAYA-12 RELAYB-13 ")
                              .substr(0, capacity))
          << at;
    }
    // The refused frame is a WOD frame, yet it counts in the TLM walk; the header then comes from
    // next.
    Parsed rejected = parse(lead + bad + next);
    EXPECT_EQ(rejected.counts.call_sign, 1u) << at;
    EXPECT_EQ(rejected.header, "TLM-0 DOVE-1 ") << at;
  }
}

// Every TLM frame's header text and the damage counts of a whole walk.
struct WalkedHeaders {
  std::vector<std::string> headers;
  core::FileErrorCounts counts;
};
WalkedHeaders walkHeaders(const std::string& bytes) {
  test_support::DamageCollector reporter;
  core::CaptureStream stream(core::kLongHeaderCapacity);
  test_support::openBytes(stream, bytes);
  WalkedHeaders walked;
  core::walkAllFrames(stream, reporter, core::FrameKind::kTlm,
                      [&](core::CaptureStream& s) {
                        // The text is copied out here, because the stream's header is used again
                        // for the next frame.
                        walked.headers.emplace_back(s.header().text());
                        s.skipToFrameEnd();
                      });
  walked.counts = reporter.counts();
  return walked;
}

TEST(FrameHeaderTest, AFieldSeenBeforeReadsAsWhenNew) {
  // Address fields that differ from a good one in one bit (the bits a
  // character ignores, the first extension bit), twice each between copies
  // of the good one, in one walk: every frame reads as it does alone.
  // (Without the last extension bit a field runs on into what follows.)
  const std::string good =
      ax25Address("TLM", 0, false) + ax25Address("PACSAT", 11, true);
  const WalkedHeaders alone_good = walkHeaders(frameWith(good));
  ASSERT_EQ(alone_good.headers, std::vector<std::string>{"TLM-0 PACSAT-11 "});
  std::string capture;
  WalkedHeaders expected;
  for (size_t byte = 0; byte < good.size(); ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      if (byte == good.size() - 1 && bit == 0) continue;
      std::string variant = good;
      variant[byte] = static_cast<char>(variant[byte] ^ (1 << bit));
      // A variant may be refused or be no TLM frame. Walked alone it then gives no header, and its
      // count, if any, is what the long walk must add.
      const WalkedHeaders alone = walkHeaders(frameWith(variant));
      // 111 variants, twice each, alternate with the good field: 444 frames. By the second copy
      // the same field has been met before in this walk.
      for (int copy = 0; copy < 2; ++copy) {
        capture += frameWith(good) + frameWith(variant);
        expected.headers.push_back(alone_good.headers[0]);
        expected.headers.insert(expected.headers.end(), alone.headers.begin(),
                                alone.headers.end());
        expected.counts.call_sign += alone.counts.call_sign;
        expected.counts.frame_length += alone.counts.frame_length;
      }
    }
  }
  const WalkedHeaders walked = walkHeaders(capture);
  EXPECT_EQ(walked.headers, expected.headers);
  EXPECT_EQ(walked.counts.call_sign, expected.counts.call_sign);
  EXPECT_EQ(walked.counts.frame_length, expected.counts.frame_length);
}

TEST(FrameHeaderTest, SatelliteNameRule) {
  struct Case {
    std::string header;
    size_t start;
    std::string name;
  };
  // start counts from 1. The name runs up to a dash or for six characters: "LONGCALL" gives
  // "LONGCA". A two-digit SSID moves the name along, so column 7 is then the blank before LUSAT. A
  // start past the end gives an empty name.
  const Case cases[] = {
      {"TLM-0 PACSAT-11 ", 7, "PACSAT"}, {"WOD-0 LUSAT-11 ", 7, "LUSAT"},
      {"WOD-10 LUSAT-11 ", 7, " LUSAT"}, {"STATUS-0 DOVE-1 ", 10, "DOVE"},
      {"WODCH-0 WEBER-11 ", 9, "WEBER"}, {"TLM-0 ", 7, ""},
      {"TLM-0 LONGCALL", 7, "LONGCA"},
  };
  for (const Case& c : cases) {
    core::FrameHeader header(core::kLongHeaderCapacity);
    header.append(c.header);
    EXPECT_EQ(core::satelliteNameFrom(header, c.start), c.name) << c.header;
  }
}

}  // namespace
