// tools/make_examples still makes the files under examples/, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_dirs.h"

namespace {

// The lists of names are compared first, so a missing or extra file stops the test before any
// contents are read. Comparing contents inside EXPECT_TRUE keeps a failure message to the file's
// name instead of printing both files' bytes.
TEST(MakeExamplesTest, MakesTheBundledExamples) {
  const std::string examples = std::string(TELEMETRY_SOURCE_DIR) + "/examples";
  test_support::ScopedTempDir dir;
  test_support::RunResult result = test_support::runProgram(
      test_support::binaryPath("make_examples"), {dir.path()}, "", dir.path());
  ASSERT_EQ(result.exit_code, 0) << result.output;
  const std::vector<std::string> names = test_support::listDir(examples);
  ASSERT_EQ(test_support::listDir(dir.path()), names);
  for (const std::string& name : names) {
    EXPECT_TRUE(test_support::readFile(dir.file(name)) ==
                test_support::readFile(examples + "/" + name))
        << name << " differs from examples/" << name;
  }
}

}  // namespace
