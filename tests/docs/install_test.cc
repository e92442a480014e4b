// cmake --install puts every program, its manual page and the example
// coefficient files where an installed user finds them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_dirs.h"

namespace {

const std::string kSource = TELEMETRY_SOURCE_DIR;

// Leaves listDir's order as it is, because the result is compared whole with a listing of the
// installed directory.
std::vector<std::string> manualPages() {
  std::vector<std::string> pages;
  for (const std::string& name : test_support::listDir(kSource + "/docs/man")) {
    if (name.size() > 2 && name.ends_with(".1")) pages.push_back(name);
  }
  return pages;
}

TEST(InstallTest, ProgramsManualPagesAndCoefficientFiles) {
  test_support::ScopedTempDir prefix;
  // cmake --install copies what is already built and builds nothing itself, so the build directory
  // must be complete. The prefix sends the copies to the temporary directory.
  const test_support::RunResult result = test_support::runProgram(
      TELEMETRY_CMAKE_COMMAND,
      {"--install", TELEMETRY_BUILD_DIR, "--prefix", prefix.path()}, "",
      prefix.path(), std::chrono::seconds(60));
  ASSERT_EQ(result.exit_code, 0) << result.output;

  const std::string man1 = prefix.file("share/man/man1");
  const std::vector<std::string> pages = manualPages();
  // Equal lists fail both ways: on a page left out and on a stray file.
  EXPECT_EQ(test_support::listDir(man1), pages);
  for (const std::string& page : pages) {
    // Compared inside EXPECT_TRUE so that a failure prints the page's name and not both texts.
    EXPECT_TRUE(test_support::readFile(man1 + "/" + page) ==
                test_support::readFile(kSource + "/docs/man/" + page))
        << page;
  }

  // A program installed without its page would send its users nowhere.
  const std::vector<std::string> programs =
      test_support::listDir(prefix.file("bin"));
  // These names are fixed here because the loop after this one starts from what bin holds, and
  // would pass over a program that was not installed at all.
  for (const char* program :
       {"orbtab", "valtab", "flagdump", "retitle", "orbsift", "tabplot"}) {
    EXPECT_TRUE(test_support::fileExists(prefix.file("bin/") + program))
        << program;
  }
  for (const std::string& program : programs) {
    EXPECT_TRUE(test_support::fileExists(man1 + "/" + program + ".1"))
        << program << " is installed without a manual page";
  }

  const std::string data = prefix.file("share/microsat_telemetry");
  const std::vector<std::string> coefficients = {"DOVE", "LUCOEF", "PACCOEF",
                                                 "WEBCOEF"};
  EXPECT_EQ(test_support::listDir(data), coefficients);
  for (const std::string& name : coefficients) {
    EXPECT_TRUE(test_support::readFile(data + "/" + name) ==
                test_support::readExample(name))
        << name;
  }
}

}  // namespace
