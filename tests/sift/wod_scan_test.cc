/*
 * Feeds small captures, built in memory, to the search for the first WODCH frame and checks what
 * it finds and which damage it counts on the way. One table pairs each capture with the finding
 * and the error counts expected of it. A single loop gives every row a stream and a damage
 * collector of its own, so no count carries over from one row to the next.
 */
#include "sift/wod_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "tests/support/walk_fakes.h"
#include "tools/capture_builder.h"

namespace {

using capture_builder::Address;
using capture_builder::CaptureBuilder;

// The walk to the first WODCH frame, as ORBSIFT makes it for each file.
TEST(FirstWodChannelFrameTest, SatelliteListAndDamage) {
  // At 7 bytes an address, 36 relays take 252 bytes; with destination and source the addresses
  // come to 266, so the frame overflows already in its header. The overflowing list below uses 32
  // relays instead (238 bytes with the other two), so that the limit falls inside the list.
  const std::vector<Address> relays(36, Address{"RELAY", 1});
  const struct {
    const char* what;
    std::string capture;
    bool wod_found;
    const char* satellite;
    // Empty both when no list was found and when a found list could not be used; wod_found tells
    // the two apart.
    std::vector<int> ids;
    uint32_t frame_length, call_sign;
  } kCases[] = {
      {"a list",
       CaptureBuilder().wodch("PACSAT", {0x0A, 0xFF}).take(),
       true,
       "PACSAT",
       {0x0A, 0xFF},
       0,
       0},
      {"WOD records without a list",
       CaptureBuilder().wod("PACSAT", {{1, "a"}}).tlm("PACSAT", 1, {}).take(),
       false,
       "",
       {},
       0,
       0},
      {"the first of two satellites decides",
       CaptureBuilder().wodch("LUSAT", {0x10}).wodch("WEBER", {0x20}).take(),
       true,
       "LUSAT",
       {0x10},
       0,
       0},
      // Damage ahead of the list counts; behind it nothing is read.
      {"damage ahead and behind",
       CaptureBuilder()
           .illegalCallSign("TLM", "PACSAT", "x")
           .frame("STATUS", 0, "PACSAT", 11, relays, "x")
           .wodch("WEBER", {0x05})
           .illegalCallSign("WODCH", "PACSAT", "y")
           .take(),
       true,
       "WEBER",
       {0x05},
       1,
       1},
      // An overflowing or unusable list still means the capture holds WOD.
      {"an overflowing list",
       CaptureBuilder()
           .frame("WODCH", 0, "PACSAT", 11, std::vector<Address>(32, relays[0]),
                  "abcd" + std::string(12, '1') + "\r")
           .take(),
       true,
       "PACSAT",
       {},
       1,
       0},
      {"an unusable list",
       CaptureBuilder().frame("WODCH", 0, "LUSAT", 11, "abcd0C \r").take(),
       true,
       "LUSAT",
       {},
       0,
       0},
      // "WODCH-n " fills the first 8 characters; a two-digit SSID shifts
      // the name by one.
      {"a two-digit destination SSID",
       CaptureBuilder().frame("WODCH", 10, "PACSAT", 11, "abcd0C\r").take(),
       true,
       " PACSA",
       {0x0C},
       0,
       0},
      {"an empty capture", "", false, "", {}, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    core::CaptureStream stream(core::kShortHeaderCapacity);
    test_support::openBytes(stream, c.capture);
    test_support::DamageCollector reporter;
    const sift::WodChannelFinding finding =
        sift::findFirstWodChannelFrame(stream, reporter);
    EXPECT_EQ(finding.wod_found, c.wod_found);
    EXPECT_EQ(finding.satellite_name, c.satellite);
    EXPECT_EQ(std::vector<int>(finding.list.ids,
                               finding.list.ids + finding.list.count),
              c.ids);
    EXPECT_EQ(reporter.counts().frame_length, c.frame_length);
    EXPECT_EQ(reporter.counts().call_sign, c.call_sign);
    // No row expects corrupt data, so this count has no column in the table.
    EXPECT_EQ(reporter.counts().corrupt_data, 0u);
  }
}

}  // namespace
