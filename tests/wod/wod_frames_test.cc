#include "wod/wod_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "core/capture/frame_header.h"
#include "core/console/console.h"
#include "core/run/screen_reporter.h"
#include "tests/support/walk_fakes.h"
#include "tools/capture_builder.h"
#include "wod/wod_table.h"

namespace {

using capture_builder::Address;
using capture_builder::byteString;
using capture_builder::CaptureBuilder;
using capture_builder::timeField;
using capture_builder::wodInfo;

std::vector<int> idsOf(const wod::WodChannelList& list) {
  return std::vector<int>(list.ids, list.ids + list.count);
}

TEST(WodChannelTextTest, ParsesTheIdFields) {
  struct Case {
    std::string body;  // the whole body, 4 leading bytes included
    bool usable;
    std::vector<int> ids;
  };
  const std::string lead = byteString({0x00, 0xFF, 0x0D, 0x20});
  const Case cases[] = {
      {lead +
           byteString({0x30, 0x43, 0x20, 0x31, 0x46, 0x20, 0x20, 0x33, 0x0D}),
       true,
       {12, 31, 3}},
      {lead + byteString({0x20, 0x37, 0x20, 0x31, 0x66, 0x0D}), true, {7, 31}},
      {lead + "0C 0G 05\r", true, {12, 0, 5}},  // not hexadecimal: 0
      {lead + "G0\r", true, {0}},
      {lead + " C\r", true, {12}},
      {lead + "FF\r", true, {255}},
      {lead + "0C1FF\r", true, {12, 0x1FF}},  // three digits reach 4095
      {lead + "01 02 03 04 05 06 07 08\r", true, {1, 2, 3, 4, 5, 6}},
      {lead + "\r", false, {}},         // no ID at all
      {lead + "0C 1F \r", false, {}},   // a blank before the CR
      {lead + "0C 1F", false, {}},      // no CR
      {lead + "0C 1F\r\r", false, {}},  // not exactly one CR
      {lead + "0C\r 1F\r", false, {}},
      {lead.substr(0, 4), false, {}},  // shorter than five bytes
      {"", false, {}},
  };
  for (const Case& c : cases) {
    wod::WodChannelList list;
    list.count = 1;
    list.ids[0] = 77;
    EXPECT_EQ(wod::parseWodChannelText(c.body, &list), c.usable) << c.body;
    if (c.usable) {
      EXPECT_EQ(idsOf(list), c.ids) << c.body;
    } else {
      EXPECT_EQ(idsOf(list), std::vector<int>{77})
          << "left untouched: " << c.body;
    }
  }
}

// Thirty-two relays make an address field of 34 addresses: 238 bytes,
// 240 with control and PID, so the bodies below meet the frame length
// limit at a known byte.
std::vector<Address> relays(int count = 32) {
  return std::vector<Address>(count, Address{"RELAY", 1});
}

class WodWalkTest : public ::testing::Test {
 protected:
  // Opens the capture built so far, counts reset.
  void open(const CaptureBuilder& capture) {
    test_support::openBytes(stream_, capture.bytes());
    reporter_.startFile("CAP.RAW");
  }
  // Opens `bytes` behind a lead that puts their byte `at` last in the
  // first block.
  void openAtEdge(const std::string& bytes, size_t at) {
    std::string lead(core::kBlockSize - 1 - at, 'x');
    lead[0] = '\xC0';
    lead.back() = '\xC0';
    CaptureBuilder capture;
    capture.raw(lead + bytes);
    open(capture);
  }
  std::vector<int32_t> times() const {
    std::vector<int32_t> out;
    for (size_t r = 1; r <= table_.count(); ++r)
      out.push_back(table_.record(r).time);
    return out;
  }

  core::MemoryScreen screen_;
  core::ScreenReporter reporter_{screen_};
  core::CaptureStream stream_{core::kShortHeaderCapacity};
  wod::WodRecordTable table_;
};

TEST_F(WodWalkTest, ChannelListReaderLeavesTheFrame) {
  CaptureBuilder capture;
  // The escaped bytes among the four leading ones count once each.
  capture
      .frame("WODCH", 0, "PACSAT", 11,
             byteString({0xC0, 0xDB, 0x01, 0x02}) + "0A 13 FF\r")
      .frame("WODCH", 0, "PACSAT", 11, "abcd0C 1F \r")  // unusable
      .wodch("PACSAT", {0x0C})
      .raw("z");
  open(capture);
  wod::WodChannelList list;
  std::vector<wod::ChannelListResult> results;
  std::vector<int> first_ids;
  core::walkAllFrames(
      stream_, reporter_, core::FrameKind::kWodChannels,
      [&](core::CaptureStream& s) {
        results.push_back(wod::readWodChannelList(s, reporter_, &list));
        if (first_ids.empty()) first_ids = idsOf(list);
        // Past the closing FEND, as every decoder ends.
        EXPECT_TRUE(s.header().empty());
      });
  EXPECT_EQ(results, (std::vector<wod::ChannelListResult>{
                         wod::ChannelListResult::kRead,
                         wod::ChannelListResult::kUnusable,
                         wod::ChannelListResult::kRead}));
  EXPECT_EQ(first_ids, (std::vector<int>{10, 19, 255}));
  EXPECT_EQ(idsOf(list), std::vector<int>{12});
}

TEST_F(WodWalkTest, FirstUsableChannelListIsFoundPastBadOnes) {
  CaptureBuilder capture;
  capture
      .frame("WODCH", 0, "PACSAT", 11, relays(),
             "abcd" + std::string(12, '1') + "\r")
      .frame("WODCH", 0, "PACSAT", 11, "abcd0C 1F \r")  // unusable
      .frame("WODCH", 0, "PACSAT", 11, "ab")            // too short
      .wodch("PACSAT", {0x0C, 0x1F, 0x03})
      .illegalCallSign("TLM", "PACSAT", "x")  // behind the list: not read
      .wodch("PACSAT", {0x01});
  open(capture);
  wod::WodChannelList list;
  test_support::DamageCollector frames;
  ASSERT_TRUE(
      wod::findFirstUsableChannelList(stream_, frames, reporter_, &list));
  EXPECT_EQ(idsOf(list), (std::vector<int>{12, 31, 3}));
  // The overflowing list is the list reader's; the address fields ahead of
  // the list were sound.
  EXPECT_EQ(reporter_.counts().frame_length, 1u);
  EXPECT_EQ(reporter_.counts().call_sign, 0u);
  EXPECT_TRUE(frames.reports.empty());
  EXPECT_EQ(screen_.rowText(22),
            "File: CAP.RAW - Frame Length Overflow Error Logged");

  CaptureBuilder none;
  none.illegalCallSign("WODCH", "PACSAT", "x")
      .wod("PACSAT", {{1, "a"}})
      .frame("WODCH", 0, "PACSAT", 11, "abcd\r");
  open(none);
  EXPECT_FALSE(
      wod::findFirstUsableChannelList(stream_, frames, reporter_, &list));
  EXPECT_EQ(frames.reports, std::vector<core::Damage>{core::Damage::kCallSign});
  EXPECT_EQ(reporter_.counts().call_sign, 0u);
}

TEST_F(WodWalkTest, RecordsAndSatelliteName) {
  wod::WodChannelList list;
  ASSERT_TRUE(wod::parseWodChannelText("abcd0C 1F 03\r", &list));
  CaptureBuilder capture;
  // 14 body bytes: two records of 4 + 3.
  capture
      .wod("PACSAT", {{0x76543210, byteString({1, 2, 3})},
                      {-1, byteString({0xC0, 0xDB, 0xFF})}})
      .wodch("PACSAT", {1})  // passed over by this walk
      .frame("WOD", 0, "LUSAT", 11, wodInfo({{5, "abc"}}));
  open(capture);
  std::string name;
  ASSERT_TRUE(wod::gatherWodRecords(stream_, reporter_, list, table_, &name));
  EXPECT_EQ(times(), (std::vector<int32_t>{0x76543210, -1, 5}));
  EXPECT_EQ(table_.record(1).samples[2], 3);
  EXPECT_EQ(table_.record(2).samples[0], 0xC0);
  EXPECT_EQ(table_.record(2).samples[1], 0xDB);
  EXPECT_EQ(name, "LUSAT");  // the last WOD frame decides

  // A two-digit destination SSID puts the blank in front of the source
  // call at the 7th character.
  CaptureBuilder two_digit;
  two_digit.frame("WOD", 10, "PACSAT", 11, wodInfo({{5, "abc"}}));
  open(two_digit);
  ASSERT_TRUE(wod::gatherWodRecords(stream_, reporter_, list, table_, &name));
  EXPECT_EQ(name, " PACSA");

  CaptureBuilder no_wod;
  no_wod.wodch("PACSAT", {1});
  open(no_wod);
  EXPECT_FALSE(wod::gatherWodRecords(stream_, reporter_, list, table_, &name));
  EXPECT_EQ(table_.count(), 0u);
}

TEST_F(WodWalkTest, RecordsReadAlikeAtEveryPlaceOfABlockEdge) {
  // Wherever the edge of the first block falls in the frame (its bytes
  // there are carried in front of the next block), the same records.
  wod::WodChannelList list;
  ASSERT_TRUE(wod::parseWodChannelText("abcd0C 1F 03\r", &list));
  CaptureBuilder frame;
  frame.wod("PACSAT", {{0x76543210, byteString({1, 2, 3})},
                       {-5, byteString({0xC0, 0xDB, 0xFF})},
                       {9, byteString({4, 5, 6})}});
  const std::string bytes = frame.bytes();
  for (size_t at = 0; at < bytes.size(); ++at) {
    openAtEdge(bytes, at);
    std::string name;
    ASSERT_TRUE(wod::gatherWodRecords(stream_, reporter_, list, table_, &name))
        << at;
    ASSERT_EQ(times(), (std::vector<int32_t>{0x76543210, -5, 9})) << at;
    EXPECT_EQ(table_.record(2).samples[0], 0xC0) << at;
    EXPECT_EQ(table_.record(2).samples[1], 0xDB) << at;
    EXPECT_EQ(table_.record(3).samples[2], 6) << at;
    EXPECT_EQ(name, "PACSAT") << at;
  }
}

TEST_F(WodWalkTest, OverflowInTheThirdRecordKeepsTheFirstTwo) {
  wod::WodChannelList list;
  ASSERT_TRUE(wod::parseWodChannelText("abcd0C 1F 03\r", &list));
  // 240 bytes ahead of the body; records of 7 bytes end at 247 and 254
  // (still within the limit); the first sample of the third is the 259th.
  auto third = [](const capture_builder::WodRecord& record) {
    CaptureBuilder capture;
    capture
        .frame("WOD", 0, "PACSAT", 11, relays(),
               wodInfo({{1, "abc"}, {2, "def"}, record, {4, "jkl"}}))
        .wod("PACSAT", {{9, "xyz"}});
    return capture;
  };
  open(third({3, "ghi"}));
  std::string name;
  ASSERT_TRUE(wod::gatherWodRecords(stream_, reporter_, list, table_, &name));
  EXPECT_EQ(times(), (std::vector<int32_t>{1, 2, 9}));
  EXPECT_EQ(table_.record(3).samples[0], 'x');
  EXPECT_EQ(reporter_.counts().frame_length, 1u);
  EXPECT_EQ(screen_.rowText(22),
            "File: CAP.RAW - Frame Length Overflow Error Logged");

  // A third record whose time is four escape pairs and whose first sample
  // is one more takes the frame to 264 bytes before the test fails, as far
  // as any frame reaches: wherever the edge of the first block falls in
  // it, the same records are kept.
  const std::string bytes =
      third({static_cast<int32_t>(0xC0C0C0C0u), "\xDB\xDB\xDB"}).bytes();
  for (size_t at = 0; at < bytes.size(); ++at) {
    openAtEdge(bytes, at);
    ASSERT_TRUE(wod::gatherWodRecords(stream_, reporter_, list, table_, &name));
    ASSERT_EQ(times(), (std::vector<int32_t>{1, 2, 9})) << at;
    ASSERT_EQ(reporter_.counts().frame_length, 1u) << at;
  }

  // Two records exactly fill the 254 bytes: no overflow.
  CaptureBuilder exact;
  exact.frame("WOD", 0, "PACSAT", 11, relays(),
              wodInfo({{1, "abc"}, {2, "def"}}));
  open(exact);
  ASSERT_TRUE(wod::gatherWodRecords(stream_, reporter_, list, table_, &name));
  EXPECT_EQ(times(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(reporter_.counts().frame_length, 0u);

  // One escaped sample makes the second record end on the 255th byte.
  CaptureBuilder over;
  over.frame("WOD", 0, "PACSAT", 11, relays(),
             wodInfo({{1, "abc"},
                      {2,
                       "d\xC0"
                       "f"}}));
  open(over);
  ASSERT_TRUE(wod::gatherWodRecords(stream_, reporter_, list, table_, &name));
  EXPECT_EQ(times(), (std::vector<int32_t>{1}));
  EXPECT_EQ(reporter_.counts().frame_length, 1u);
}

TEST_F(WodWalkTest, BodyEndingInsideARecordReadsOnThroughTheFend) {
  wod::WodChannelList list;
  ASSERT_TRUE(wod::parseWodChannelText("abcd05\r", &list));
  CaptureBuilder capture;
  // One record and the time of a second: the closing FEND becomes that
  // record's sample, the next frame's opening FEND ends the body, and the
  // frame it opened is lost, as a frame sharing a FEND is.
  capture.frame("WOD", 0, "PACSAT", 11, wodInfo({{1, "a"}}) + timeField(2))
      .wod("PACSAT", {{3, "b"}})
      .wod("PACSAT", {{4, "c"}});
  open(capture);
  std::string name;
  ASSERT_TRUE(wod::gatherWodRecords(stream_, reporter_, list, table_, &name));
  EXPECT_EQ(times(), (std::vector<int32_t>{1, 2, 4}));
  EXPECT_EQ(table_.record(2).samples[0], 0xC0);
}

TEST_F(WodWalkTest, CaptureCutInsideARecordKeepsTheWholeOnes) {
  wod::WodChannelList list;
  ASSERT_TRUE(wod::parseWodChannelText("abcd05 06\r", &list));
  CaptureBuilder capture;
  capture.wod("PACSAT", {{1, "ab"}, {2, "cd"}});
  capture.cutAt(capture.size() - 3);  // inside the second record
  open(capture);
  std::string name;
  ASSERT_TRUE(wod::gatherWodRecords(stream_, reporter_, list, table_, &name));
  EXPECT_EQ(times(), (std::vector<int32_t>{1}));
  EXPECT_EQ(reporter_.counts().frame_length, 0u);
}

// The walk to the first WODCH frame, as ORBSIFT makes it for each file.
TEST(FirstWodChannelFrameTest, SatelliteListAndDamage) {
  const std::vector<Address> relays(36, Address{"RELAY", 1});
  const struct {
    const char* what;
    std::string capture;
    bool wod_found;
    const char* satellite;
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
    const wod::WodChannelFinding finding =
        wod::findFirstWodChannelFrame(stream, reporter);
    EXPECT_EQ(finding.wod_found, c.wod_found);
    EXPECT_EQ(finding.satellite_name, c.satellite);
    EXPECT_EQ(std::vector<int>(finding.list.ids,
                               finding.list.ids + finding.list.count),
              c.ids);
    EXPECT_EQ(reporter.counts().frame_length, c.frame_length);
    EXPECT_EQ(reporter.counts().call_sign, c.call_sign);
    EXPECT_EQ(reporter.counts().corrupt_data, 0u);
  }
}

}  // namespace
