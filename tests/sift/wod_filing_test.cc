/*
 * Checks the text of the WOD summary files and the sorting of their lines by satellite, without
 * running the program or touching a disk. One capture's IDs become a line, lines become the file
 * text, and WodSummaries collects lines per satellite in between.
 */
#include "sift/wod_filing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Values must fit in int16_t, and lists must be short, as the index is not checked against the
// room in ids.
wod::WodChannelList listOf(const std::vector<int>& ids) {
  wod::WodChannelList list;
  for (int id : ids) list.ids[list.count++] = static_cast<int16_t>(id);
  return list;
}

// IDs are padded to two digits but never cut: 5 gives 05 and 0x7FFF, the largest int16_t, gives
// 7FFF.
TEST(SummaryLineTest, NameFiveBlanksThenEachIdAndTwoBlanks) {
  const struct {
    const char* name;
    std::vector<int> ids;
    const char* line;
  } kCases[] = {
      {"04191305.16R",
       {0x0A, 0x13, 0x16, 0x17, 0xFF},
       "04191305.16R     0A  13  16  17  FF  "},
      {"A.16R", {0x01, 0xFFF, 0x1F}, "A.16R     01  FFF  1F  "},
      {"B.18R", {0, 5}, "B.18R     00  05  "},
      {"C.19R", {}, "C.19R     "},
      {"D.17R", {0x7FFF}, "D.17R     7FFF  "},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(sift::summaryLine(c.name, listOf(c.ids)), c.line) << c.name;
  }
}

TEST(SummaryTextTest, HeaderLinesAndEnd) {
  EXPECT_EQ(sift::summaryText({"A.16R     01  ", "B.16R     "}),
            "FILE NAME        WOD CHANNELS (HEX)\r\n"
            "A.16R     01  \r\nB.16R     \r\n"
            "\r\nEnd of Data\r\n");
}

// add() answers false for a name outside the three, and the match is exact, so "pacsat" is
// refused.
TEST(WodSummariesTest, KeepsTheLinesOfTheThreeSatellitesInScanOrder) {
  sift::WodSummaries summaries;
  EXPECT_TRUE(summaries.add("LUSAT", "1"));
  EXPECT_TRUE(summaries.add("PACSAT", "2"));
  EXPECT_TRUE(summaries.add("LUSAT", "3"));
  EXPECT_FALSE(summaries.add("DOVE", "4"));
  EXPECT_FALSE(summaries.add("pacsat", "5"));
  // Indexed by satellite number, not by order of arrival: PACSAT, LUSAT, then WEBER with no lines.
  const std::vector<std::string> kLines[] = {{"2"}, {"1", "3"}, {}};
  for (int i = 0; i < sift::WodSummaries::kSatellites; ++i) {
    EXPECT_EQ(summaries.lines(i), kLines[i])
        << sift::WodSummaries::satellite(i);
  }
  EXPECT_STREQ(sift::WodSummaries::satellite(0), "PACSAT");
  EXPECT_STREQ(sift::WodSummaries::satellite(1), "LUSAT");
  EXPECT_STREQ(sift::WodSummaries::satellite(2), "WEBER");
}

}  // namespace
