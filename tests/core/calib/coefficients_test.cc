/*
 * Checks how calibration lines become numbers and text: reading terms from fixed columns,
 * evaluating the polynomial, rounding to the 40 significant bits of a 6-byte real, printing four
 * decimals and editing labels. It also covers the step before, from a file's text to the table of
 * lines, first with the parser alone and then through loadCoefficients on files in a scratch
 * directory.
 */
#include "core/calib/coefficients.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "tests/support/test_dirs.h"

namespace {

TEST(CoefficientsTest, ReadTermOnFieldTexts) {
  struct Case {
    const char* field;  // the 12 characters from column 22
    long double value;
  };
  const Case cases[] = {
      {"+9.202      ", 9.202L},      {"   -0.08990 ", -0.0899L},
      {"0.000250    ", 0.00025L},    {"123456789012", 123456789012.0L},
      {"1.5-0.0899  ", 1.5L},  // runs into the next field
      {"2.5E2       ", 250.0L},      {"-1e-3xyz    ", -0.001L},
      {"2.5E        ", 0.0L},  // cut inside its exponent
      {"2.5E+ 3     ", 0.0L},        {"            ", 0.0L},
      {"+           ", 0.0L},        {"abc         ", 0.0L},
      {"1.2.3       ", 1.2L},        {".5          ", 0.5L},
      {"1.2345678E-1", 0.12345678L},  // an exponent that just fits
      {"1.23456789E-", 0.0L},         // the field's end cuts the exponent
      {"- 5         ", 0.0L},         // a sign apart from its digits
      {"  +7e+1,8   ", 70.0L},       {"1.7E38      ", 1.7e38L},
      {"1.8E38      ", 0.0L},  // beyond the largest 6-byte real
      {"1E-39       ", 0.0L},  // below the smallest: 0
  };
  for (const Case& c : cases) {
    std::string line = std::string(21, 'L') + c.field + "|rest";
    // The expected value is rounded too, since a decimal such as 9.202 has no exact binary form.
    EXPECT_EQ(core::readTerm(line, 22), core::toReal48(c.value)) << c.field;
  }
  // A line that ends before the column gives 0; one that ends inside the field is read as far as
  // it goes.
  EXPECT_EQ(core::readTerm("short", 22), 0.0L);
  EXPECT_EQ(core::readTerm(std::string(21, ' ') + "7.5", 22), 7.5L);
}

TEST(CoefficientsTest, EngineeringValue) {
  core::ChannelTerms terms{0.5L, 2.0L, 0.01L};
  terms.quadratic = core::toReal48(0.01L);
  // 0.5 + 2 * 100 + 0.01 * 100 * 100 = 300.5.
  EXPECT_EQ(core::fixedPoint4(core::engineeringValue(terms, 100)), "300.5000");
  core::ChannelTerms identity;
  EXPECT_EQ(core::engineeringValue(identity, 255), 255.0L);
  EXPECT_EQ(core::engineeringValue(core::ChannelTerms{-1.25L, 0, 0}, 0),
            -1.25L);
}

TEST(CoefficientsTest, Real48KeepsFortySignificantBits) {
  // With a leading bit of 1, the 40th bit is worth 2^-39 and survives; 2^-41 is a quarter of that
  // and rounds away.
  EXPECT_EQ(core::toReal48(1.0L + std::ldexp(1.0L, -39)),
            1.0L + std::ldexp(1.0L, -39));
  EXPECT_EQ(core::toReal48(1.0L + std::ldexp(1.0L, -41)), 1.0L);
  // 0.1 lies between 2^-4 and 2^-3, so its 40th bit is worth 2^-43: scale by 2^43, round to a
  // whole number, scale back.
  EXPECT_EQ(core::toReal48(0.1L),
            std::ldexp(std::nearbyint(std::ldexp(0.1L, 43)), -43));
}

TEST(CoefficientsTest, FixedPointRoundsHalfAwayFromZero) {
  struct Case {
    long double value;
    const char* text;
  };
  // 0.03125 is 1/32, exact in binary and so a true tie at the fourth decimal: away from zero gives
  // 0.0313, half to even would give 0.0312.
  const Case cases[] = {
      {0.03125L, "0.0313"},
      {-0.03125L, "-0.0313"},
      {12.5L, "12.5000"},
      {7.0L, "7.0000"},
      {0.0L, "0.0000"},
      {-1.5L, "-1.5000"},
      {0.00004L, "0.0000"},
      {0.09375L, "0.0938"},
      {-0.09375L, "-0.0938"},
      {1.03125L, "1.0313"},
      {2.71828L, "2.7183"},
      {255.0L, "255.0000"},
      {99999.96875L, "99999.9688"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::fixedPoint4(core::toReal48(c.value)), c.text) << c.text;
  }
}

TEST(CoefficientsTest, LabelEdits) {
  std::string label = "12:ABC:DEF" + std::string(11, ' ');
  std::string tidy = core::tidyLabel(label);
  // Both colons go, and the text is followed by 12 blanks where the input had 11.
  EXPECT_EQ(tidy, "12ABCDEF" + std::string(12, ' '));
  // The first four characters stay and the rest of the text moves to the right end, with the
  // length of 20 kept.
  EXPECT_EQ(core::rightJustifyLabel(tidy),
            "12AB" + std::string(12, ' ') + "CDEF");

  EXPECT_EQ(core::tidyLabel("**" + std::string(" 0: Rx D DISC") +
                            std::string(8, ' ')),
            "**0 Rx D DISC" + std::string(9, ' '));
  // A 22nd character "+" goes first (a prefix pushed the sign into reach).
  std::string with_plus = std::string(21, 'a') + "+9";
  EXPECT_EQ(core::tidyLabel(with_plus), "aa" + std::string(18, 'a') + "9");
  EXPECT_EQ(core::rightJustifyLabel("ab"), "ab");
  EXPECT_EQ(core::rightJustifyLabel("abcd      "), "abcd      ");
  EXPECT_EQ(core::rightJustifyLabel("abcdE  "), "abcd  E");
}

TEST(CoefficientsTest, ParsingTheFileText) {
  std::string text = "   0: first\r\n\r\n\t\t1: second\r\n" +
                     std::string(85, 'x') + "\n" + "3: after a long line\r" +
                     "4: cr only\r\x1a" + "never";
  core::CoefficientTable table =
      core::parseCoefficientText(text.substr(0, text.find('\x1a')));
  // CR, LF and CR LF each end a line, and empty lines are dropped. Leading blanks and tabs give
  // way to one blank, and a line is cut to 80 characters with that blank counted in: 85 x's leave
  // 79.
  ASSERT_EQ(table.lineCount(), 5u);
  EXPECT_EQ(table.lines[0], " 0: first");
  EXPECT_EQ(table.lines[1], " 1: second");
  EXPECT_EQ(table.lines[2], " " + std::string(79, 'x'));
  EXPECT_EQ(table.lines[3], " 3: after a long line");
  EXPECT_EQ(table.lines[4], " 4: cr only");

  std::string many;
  for (int i = 0; i < 120; ++i) many += "L" + std::to_string(i) + "\r\n";
  core::CoefficientTable big = core::parseCoefficientText(many);
  ASSERT_EQ(big.lineCount(), 101u);
  EXPECT_EQ(big.lines[15], " L15");
  EXPECT_EQ(big.lines[16], "L16");
  EXPECT_EQ(big.lines[100], "L100");
}

TEST(CoefficientsTest, TextInPiecesGivesTheLinesOfTheWhole) {
  std::string text = " 0: first\r\n\r\n" + std::string(85, 'y') + "\r2: x";
  for (int i = 3; i < 110; ++i) text += "\n" + std::to_string(i) + ": z";
  const core::CoefficientTable whole = core::parseCoefficientText(text);
  // Small pieces cut lines and CR LF pairs between two calls of add(). The text has 110 lines, so
  // done() turns true before end() is called.
  for (size_t piece : {1, 2, 7, 80, 4096}) {
    core::CoefficientParser parser;
    for (size_t at = 0; at < text.size() && !parser.done(); at += piece) {
      parser.add(std::string_view(text).substr(at, piece));
    }
    parser.end();
    EXPECT_EQ(parser.table().lines, whole.lines) << piece;
  }
  // Nothing after the 101st line can change the table.
  core::CoefficientParser parser;
  parser.add(text);
  EXPECT_TRUE(parser.done());
}

class LoadTest : public ::testing::Test {
 protected:
  test_support::ScopedWorkingDir dir_;
};

TEST_F(LoadTest, FileNamedLikeTheSatelliteComesFirst) {
  test_support::writeFile("lucoef", "0: from lucoef\r\n");
  core::CoefficientTable table;
  // No file is called LUSAT yet, so LUCOEF is tried, and it is found although its name is in lower
  // case.
  ASSERT_TRUE(core::loadCoefficients("LUSAT", &table).ok());
  EXPECT_EQ(table.lines[0], " 0: from lucoef");
  test_support::writeFile("LUSAT", "0: from lusat\x1a\r\n1: ignored\r\n");
  ASSERT_TRUE(core::loadCoefficients("LUSAT", &table).ok());
  // 0x1A ends the text. The table still held the earlier load, so a count of 1 also shows that
  // loading replaces the lines.
  ASSERT_EQ(table.lineCount(), 1u);
  EXPECT_EQ(table.lines[0], " 0: from lusat");
}

TEST_F(LoadTest, OnlyAnOrdinaryFileIsTaken) {
  // A FIFO that nobody writes to is passed over, not waited on.
  ASSERT_EQ(mkdir("PACSAT", 0755), 0);
  ASSERT_EQ(mkfifo("LUSAT", 0644), 0);
  test_support::writeFile("PACCOEF", "0: from paccoef\r\n");
  test_support::writeFile("LUCOEF", "0: from lucoef\r\n");
  // A directory and a FIFO hold the first-choice names, so both loads fall back to the COEF file
  // of their satellite.
  for (const char* satellite : {"PACSAT", "LUSAT"}) {
    core::CoefficientTable table;
    ASSERT_TRUE(core::loadCoefficients(satellite, &table).ok());
    EXPECT_EQ(table.lines[0], std::string(" 0: from ") +
                                  (satellite[0] == 'P' ? "paccoef" : "lucoef"));
  }
}

TEST_F(LoadTest, MissingFileIsNotFound) {
  test_support::writeFile("PACCOEF", "0: x\r\n");
  ASSERT_EQ(mkdir("DOVE", 0755), 0);
  // DOVE exists, but as a directory, and the PACCOEF file present must not be used for any of
  // these names.
  for (const char* name : {"DOVE", "", "..", "../PACCOEF"}) {
    core::CoefficientTable table;
    core::Status status = core::loadCoefficients(name, &table);
    EXPECT_TRUE(status.isNotFound()) << name;
    EXPECT_FALSE(status.ok()) << name;
  }
}

}  // namespace
