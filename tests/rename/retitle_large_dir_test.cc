// RETITLE in a directory of thousands of captures, whose names the run
// reads once and keeps up to date with its renames.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_dirs.h"
#include "tools/capture_builder.h"

namespace {

using capture_builder::CaptureBuilder;
using capture_builder::utcSeconds;

TEST(RetitleLargeDirectoryTest, RenamedFilesThatKeepTheExtensionAreTakenOnce) {
  // The new names match the search too. In a directory this large the
  // system yields entries in several batches, and a renamed file can come
  // round again under its new name; each file must be renamed once and
  // none met a second time.
  test_support::ScopedTempDir dir;
  constexpr int kFiles = 3000;
  std::vector<std::string> expected;
  for (int i = 0; i < kFiles; ++i) {
    const int day = 1 + i / 1440, hour = i / 60 % 24, minute = i % 60;
    test_support::writeFile(
        dir.file("F" + std::to_string(i) + ".16R"),
        CaptureBuilder()
            .tlm("PACSAT", utcSeconds(1992, 4, day, hour, minute, 0), {})
            .take());
    char name[13];
    std::snprintf(name, sizeof name, "04%02d%02d%02d.16R", day, hour, minute);
    expected.push_back(name);
  }
  expected.push_back("RETITLE.LOG");
  test_support::RunResult result = test_support::runProgram(
      test_support::binaryPath("retitle"), {"16R"}, "", dir.path());
  ASSERT_EQ(result.exit_code, 0)
      << result.output.substr(result.output.size() - 200);
  EXPECT_EQ(test_support::listDir(dir.path()), expected);
  // Behind the header, one row of 58 characters and CR LF per file.
  const std::string log = test_support::readFile(dir.file("RETITLE.LOG"));
  const size_t rows = log.find("Sign\r\n\r\n") + 8;
  EXPECT_EQ(log.size() - rows, kFiles * 60u);
}

}  // namespace
