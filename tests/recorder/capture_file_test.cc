/*
 * Runs a CaptureFile through whole passes in a temporary directory and checks the names and bytes
 * it leaves on disk. Each test calls beginPass, which sets the path in the Pass, and later
 * endPass, which changes it again; frames go in between through the add helper. A name is the
 * month, day, hour and minute of the first frame, ending in .KSP while the pass is open and in
 * .KSS once it is finished.
 */
#include "recorder/capture_file.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/test_dirs.h"

namespace recorder {
namespace {

using test_support::fileExists;
using test_support::listDir;
using test_support::readFile;
using test_support::ScopedTempDir;
using test_support::writeFile;

constexpr std::time_t kDec31At1600 = 1798732800;  // 2026-12-31 16:00:00

core::Status add(CaptureFile& file, const std::string& body) {
  return file.addFrame(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()),
                               body.size()),
      0);
}

TEST(CaptureFileTest, NamedAfterTheFirstFrameAndRenamedAtTheEnd) {
  ScopedTempDir dir;
  CaptureFile file(dir.path());
  Pass pass;
  // This is 16:05:59, so the seconds are cut off and not rounded: the name ends in 1605, not 1606.
  pass.first_utc = kDec31At1600 + std::time_t{5} * 60 + 59;
  ASSERT_TRUE(file.beginPass(pass).ok());
  EXPECT_EQ(pass.path, dir.file("12311605.KSP"));
  ASSERT_TRUE(add(file, std::string("\x00one", 4)).ok());
  ASSERT_TRUE(add(file, std::string("\x00two", 4)).ok());
  EXPECT_EQ(readFile(pass.path),
            std::string("\xC0\x00one\xC0\xC0\x00two\xC0", 12));
  ASSERT_TRUE(file.endPass(pass).ok());
  EXPECT_EQ(pass.path, dir.file("12311605.KSS"));
  EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"12311605.KSS"});
  EXPECT_EQ(file.frames(), 2u);
  EXPECT_EQ(file.bytes(), 12u);
}

TEST(CaptureFileTest, TakesTheNextFreeMinuteAndNeverReplaces) {
  ScopedTempDir dir;
  // Taken without regard to case, by a finished or an open pass.
  writeFile(dir.file("12311600.kss"), "kept");
  writeFile(dir.file("12311601.KSP"), "open");
  CaptureFile file(dir.path());
  Pass pass;
  pass.first_utc = kDec31At1600;
  // 16:00 and 16:01 are both taken, so the search that starts at 16:00 stops at 16:02.
  ASSERT_TRUE(file.beginPass(pass).ok());
  EXPECT_EQ(pass.path, dir.file("12311602.KSP"));
  ASSERT_TRUE(add(file, std::string("\x00x", 2)).ok());
  // Its own .KSS name appears meanwhile: the next free minute again.
  writeFile(dir.file("12311602.KSS"), "late");
  ASSERT_TRUE(file.endPass(pass).ok());
  EXPECT_EQ(pass.path, dir.file("12311603.KSS"));
  EXPECT_EQ(readFile(dir.file("12311600.kss")), "kept");
  EXPECT_EQ(readFile(dir.file("12311601.KSP")), "open");
  EXPECT_EQ(readFile(dir.file("12311602.KSS")), "late");
  EXPECT_FALSE(fileExists(dir.file("12311602.KSP")));
}

TEST(CaptureFileTest, TheMinuteRollsOverTheYear) {
  ScopedTempDir dir;
  writeFile(dir.file("12312359.KSS"), "");
  CaptureFile file(dir.path());
  Pass pass;
  // 16:00 plus 7 hours and 59 minutes is 23:59, which is taken; the next minute is 00:00 on
  // January 1.
  pass.first_utc = kDec31At1600 + std::time_t{7} * 3600 + std::time_t{59} * 60;
  ASSERT_TRUE(file.beginPass(pass).ok());
  EXPECT_EQ(pass.path, dir.file("01010000.KSP"));
  ASSERT_TRUE(file.endPass(pass).ok());
}

}  // namespace
}  // namespace recorder
