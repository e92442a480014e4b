/*
 * Checks the error log on disk byte by byte: opening creates it with its header, and rows are then
 * appended. Each test opens a log before appending to it and reads the file back to compare.
 */
#include "core/run/error_log.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_dirs.h"

namespace {

using test_support::ScopedTempDir;

const char kHeader[] =
    "Telemetry File Processing Error Log\r\n"
    "\r\n"
    "\r\n"
    "                 <<****** ERRORS ******>>\r\n"
    "File Name        Corrupt   Frame     Call\r\n"
    "                   Data    Length    Sign\r\n"
    "\r\n";

TEST(ErrorLogTest, CreatedOnceThenAppendedTo) {
  ScopedTempDir dir;
  core::ErrorLog log(dir.file("ORBTAB.LOG"));
  ASSERT_TRUE(core::openErrorLog(log).ok());
  EXPECT_EQ(test_support::readFile(dir.file("ORBTAB.LOG")), kHeader);

  core::FileErrorCounts counts;
  counts.frame_length = 2;
  counts.call_sign = 1;
  ASSERT_TRUE(core::appendLogRow(log, "PA920419.RAW", counts).ok());
  // A second ErrorLog on the same path stands for a later run: it must keep the first row and add
  // no second header.
  core::ErrorLog again(dir.file("ORBTAB.LOG"));
  ASSERT_TRUE(core::openErrorLog(again).ok());
  counts = core::FileErrorCounts();
  counts.corrupt_data = 40000;
  ASSERT_TRUE(core::appendLogRow(again, "X.RAW", counts).ok());
  // Each count is right-aligned in nine columns straight after the unpadded name, so 40000 follows
  // X.RAW after four blanks.
  EXPECT_EQ(test_support::readFile(dir.file("ORBTAB.LOG")),
            std::string(kHeader) +
                "PA920419.RAW        0        2        1\r\n"
                "X.RAW    40000        0        0\r\n");
}

TEST(ErrorLogTest, ExistingLogInOtherCaseIsUsed) {
  ScopedTempDir dir;
  test_support::writeFile(dir.file("flagdump.log"), "old\r\n");
  core::ErrorLog log(dir.file("FLAGDUMP.LOG"));
  ASSERT_TRUE(core::openErrorLog(log).ok());
  // Counts that are all zero still produce a row.
  ASSERT_TRUE(core::appendLogRow(log, "A", core::FileErrorCounts()).ok());
  EXPECT_EQ(test_support::readFile(dir.file("flagdump.log")),
            "old\r\nA        0        0        0\r\n");
  EXPECT_FALSE(test_support::fileExists(dir.file("FLAGDUMP.LOG")));
}

}  // namespace
