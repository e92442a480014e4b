/*
 * Checks how a chosen channel becomes a table column: first its title, cut from the menu text,
 * then its numbers. Coefficient lines are parsed into a table, from which columnTerms takes the
 * terms of each selected item. convertToEngineering turns those into one list of results per
 * column, indexed by raw value. A frame then only supplies the index, through reading(), and the
 * value is looked up rather than computed again.
 */
#include "tlm/telemetry_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/calib/coefficients.h"
#include "tests/tlm/coefficient_lines.h"

namespace {

using core::FieldDelimiter;

// The first four characters stay put; the rest is right-justified in its own width. A space table
// skips two characters and takes up to 16: " Bus Volts" with 8 trailing blanks becomes 9 blanks
// and 9 letters, of which 7 blanks and the letters remain. A delimited table takes up to 18
// characters without the leading blanks, and drops those blanks from the text too.
TEST(ColumnTitleTest, TitlesFromMenuTexts) {
  const struct {
    std::string text;
    FieldDelimiter delimiter;
    std::string title;
    std::string text_after;
  } kCases[] = {
      {"**0  Bus Volts        ", FieldDelimiter::kSpace, "       Bus Volts",
       "**0 " + std::string(9, ' ') + "Bus Volts"},
      {"**0  Bus Volts        ", FieldDelimiter::kComma, "Bus Volts",
       "**0 Bus Volts"},
      {"**0  Bus Volts        ", FieldDelimiter::kTab, "Bus Volts",
       "**0 Bus Volts"},
      // Picked twice: two characters more from the front, two fewer at the end.
      {"**** 1  Temp" + std::string(12, ' '), FieldDelimiter::kSpace,
       std::string(11, ' ') + "1  Te",
       "****" + std::string(13, ' ') + "1  Temp"},
      {"**** 1  Temp" + std::string(12, ' '), FieldDelimiter::kComma, "1  Te",
       "****1  Temp"},
      // A title taken again from a text already edited for a delimited table.
      {"****1  Temp", FieldDelimiter::kComma, "1  Temp", "****1  Temp"},
      {"**0 ABCDEFGHIJKLMNOPQR", FieldDelimiter::kSpace, "CDEFGHIJKLMNOPQR",
       "**0 ABCDEFGHIJKLMNOPQR"},
      {"**0 ABCDEFGHIJKLMNOPQR", FieldDelimiter::kComma, "ABCDEFGHIJKLMNOPQR",
       "**0 ABCDEFGHIJKLMNOPQR"},
      {"**0 " + std::string(16, ' '), FieldDelimiter::kSpace,
       std::string(14, ' '), "**0 " + std::string(16, ' ')},
      {"**0 " + std::string(16, ' '), FieldDelimiter::kComma, "", "**0 "},
      {"**", FieldDelimiter::kSpace, "", "**"},
      {"**", FieldDelimiter::kTab, "", "**"},
  };
  for (const auto& c : kCases) {
    std::string text = c.text;
    EXPECT_EQ(tlm::justifyColumnTitle(&text, c.delimiter), c.title)
        << "[" << c.text << "] " << static_cast<int>(c.delimiter);
    // The text is edited in place, so a later title for the same item starts from this result.
    EXPECT_EQ(text, c.text_after);
  }
}

TEST(ConvertToEngineeringTest, EveryChosenChannelOfEveryFrame) {
  std::vector<tlm_test::CoefficientLine> lines = tlm_test::hexChannels(75);
  lines[0] = {"0:  Bus Volts", "+0.000", "+0.5000", "0.000"};
  lines[1] = {"1:  Temp", "-1.5", "0", "0"};
  lines[2] = {"2:  Power", "+0.5", "+2.0", "0.01"};
  lines[72].constant = "7.25";
  const core::CoefficientTable coefficients =
      core::parseCoefficientText(tlm_test::coefficientFile(lines));
  ASSERT_EQ(coefficients.lineCount(), 75u);

  std::vector<tlm::TlmFrame> frames;
  const int kRaw[][4] = {{0, 0, 0, 0}, {255, 9, 100, 255}, {192, 255, 1, 3}};
  for (const auto& raw : kRaw) {
    // The reference is used up before the next emplace_back, which may move the frames.
    tlm::TlmFrame& frame = frames.emplace_back();
    frame.raw_value[0] = raw[0];
    frame.raw_value[1] = raw[1];
    frame.raw_value[2] = raw[2];
    frame.raw_value[70] = raw[3];
  }
  tlm::ChannelSelection selection;
  const int kItems[] = {1, 2, 3, 71, 73, 3};
  // The count is raised before it is used as index, so slot 0 stays empty. Items are channel
  // numbers plus one: 71 is channel 70, and 3 is chosen twice to get two equal columns.
  for (int item : kItems)
    selection.selected[++selection.selection_count] = item;

  const tlm::ColumnCoefficients terms =
      tlm::columnTerms(selection, coefficients);
  // Six columns plus the unused slot 0.
  ASSERT_EQ(terms.size(), 7u);
  // Expected terms go through toReal48 because 0.01 has no exact binary form and must carry the
  // same rounding as the parsed one.
  EXPECT_EQ(terms[3].constant, core::toReal48(0.5L));
  EXPECT_EQ(terms[3].linear, 2.0L);
  EXPECT_EQ(terms[3].quadratic, core::toReal48(0.01L));
  EXPECT_EQ(terms[5].constant, 7.25L);

  const tlm::EngineeringTable table =
      tlm::convertToEngineering(selection, coefficients);
  ASSERT_EQ(table.columns(), 6);
  // Frame 2, Power: 0.5 + 2 * 100 + 0.01 * 100 * 100 = 300.5. Column 5 is channel 72, which has no
  // raw value in a frame, so it shows its constant 7.25 throughout.
  const char* kExpected[][6] = {
      {"0.0000", "-1.5000", "0.5000", "0.0000", "7.2500", "0.5000"},
      {"127.5000", "-1.5000", "300.5000", "255.0000", "7.2500", "300.5000"},
      {"96.0000", "-1.5000", "2.5100", "3.0000", "7.2500", "2.5100"},
  };
  for (int f = 1; f <= 3; ++f) {
    for (int j = 1; j <= 6; ++j) {
      const int raw = table.reading(j, frames[f - 1]);
      EXPECT_EQ(core::fixedPoint4(table.values(j)[raw]),
                kExpected[f - 1][j - 1])
          << "column " << j << " frame " << f;
    }
  }
  EXPECT_EQ(table.values(3)[100], core::engineeringValue(terms[3], 100));
}

}  // namespace
