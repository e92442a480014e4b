/*
 * Feeds argument lists to parseCommandLine and checks the action, option values, exit code and
 * refusal text that come back. One test fixes the defaults, one the accepted spellings and
 * conversions, and one runs a table of bad lines that must each end in kRefuse. The parser is
 * called directly, so no process or device is needed.
 */
#include "recorder/options.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace recorder {
namespace {

TEST(OptionsTest, Defaults) {
  const CommandLine line = parseCommandLine({});
  ASSERT_EQ(line.action, CommandLine::Action::kRun);
  EXPECT_FALSE(line.options.serial);
  EXPECT_EQ(tncName(line.options), "localhost:8001");
  EXPECT_EQ(line.options.directory, ".");
  // The gap is given in minutes and kept in milliseconds: 3 minutes is 180000, and the 0.05 in the
  // next test is 3000.
  EXPECT_EQ(line.options.gap_ms, 180000);
}

TEST(OptionsTest, ValuesTaken) {
  CommandLine line = parseCommandLine(
      {"--tcp", "tnc.example:8100", "--dir=/srv/passes", "--gap", "0.05"});
  ASSERT_EQ(line.action, CommandLine::Action::kRun) << line.refusal;
  EXPECT_EQ(line.options.host, "tnc.example");
  EXPECT_EQ(line.options.port, 8100);
  EXPECT_EQ(line.options.directory, "/srv/passes");
  EXPECT_EQ(line.options.gap_ms, 3000);

  line = parseCommandLine({"--tcp", "[::1]:8001"});
  EXPECT_EQ(line.options.host, "::1");
  // The brackets keep the colons of an IPv6 address apart from the port's. They are stripped from
  // host and put back by tncName.
  EXPECT_EQ(tncName(line.options), "[::1]:8001");

  line = parseCommandLine({"--serial", "/dev/ttyUSB0", "--baud", "19200"});
  ASSERT_EQ(line.action, CommandLine::Action::kRun) << line.refusal;
  EXPECT_TRUE(line.options.serial);
  EXPECT_EQ(line.options.baud, 19200);
  EXPECT_EQ(tncName(line.options), "/dev/ttyUSB0");

  // Help wins even after a valid option that would otherwise lead to a run.
  EXPECT_EQ(parseCommandLine({"--gap", "1", "--help"}).action,
            CommandLine::Action::kHelp);
  EXPECT_EQ(parseCommandLine({"--version"}).action,
            CommandLine::Action::kVersion);
}

TEST(OptionsTest, RefusalsAreUsageErrors) {
  const std::vector<std::vector<std::string>> lines = {
      {"--tcp", "localhost:0"},
      {"--tcp", "localhost:65536"},
      {"--tcp", "localhost:80x"},
      {"--tcp", "localhost"},
      {"--tcp", ":8001"},
      {"--tcp"},
      {"--gap", "0"},
      {"--gap", "-1"},
      {"--gap", "nan"},
      {"--gap", "3m"},
      {"--gap", "20000"},
      {"--baud", "9600"},
      {"--serial", "/dev/ttyS0", "--baud", "fast"},
      {"--serial", "/dev/ttyS0", "--tcp", "localhost:8001"},
      {"--station", "W1AW"},
      {"--archive", "a.db"},
      {"--frobnicate"},
      {"extra"},
  };
  for (const auto& args : lines) {
    std::string text;
    for (const auto& arg : args) text += arg + " ";
    SCOPED_TRACE(text);
    const CommandLine line = parseCommandLine(args);
    EXPECT_EQ(line.action, CommandLine::Action::kRefuse);
    // 64 is EX_USAGE from sysexits.h.
    EXPECT_EQ(line.exit_code, 64);
    EXPECT_FALSE(line.refusal.empty());
  }
}

}  // namespace
}  // namespace recorder
