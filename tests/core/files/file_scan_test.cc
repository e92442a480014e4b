/*
 * Checks how a search extension is taken from the arguments, which directory entries a scan for it
 * returns, and that clearing rows of a memory screen spares their neighbours. The scan cases share
 * a fixture that fills a fresh working directory before the test body builds one index of it. Each
 * pattern is then run against that same index.
 */
#include "core/files/file_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/console/clear_rows.h"
#include "core/console/console.h"
#include "core/files/dos_files.h"
#include "tests/support/test_dirs.h"

namespace {

TEST(FileScanTest, SearchExtension) {
  const struct {
    std::vector<std::string> args;
    const char* extension;
  } kCases[] = {
      {{}, "RAW"},  {{"DAT"}, "DAT"}, {{"RAWDATA"}, "RAW"},
      {{"D"}, "D"}, {{"16"}, "16"},   {{"DAT", "RAW"}, "DAT"},
      {{""}, ""},
  };
  // Only the first argument counts, cut to three characters: RAWDATA gives RAW. An empty argument
  // is still an argument, so it yields "" and not the default.
  for (const auto& c : kCases) {
    EXPECT_EQ(core::searchExtension(c.args, "RAW"), c.extension)
        << (c.args.empty() ? "no argument" : c.args[0]);
  }
  EXPECT_EQ(core::searchExtension({}, "??R"), "??R");
}

// The scan runs in a directory of its own.
class ScanDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // .HIDDEN.16R, LONGNAME1.16R (nine characters before the dot) and TWO.DOTS.16R are here to be
    // left out: no expected list has them, not even those for 16R and *.
    for (const char* name :
         {"03151230.16R", "03151230.19R", "03151230.RAW", "a.raw", "B.RA",
          ".HIDDEN.16R", "LONGNAME1.16R", "TWO.DOTS.16R", "NOEXT"}) {
      test_support::writeFile(name, "x");
    }
    ASSERT_EQ(mkdir("DIR.16R", 0755), 0);
    ASSERT_EQ(symlink("03151230.16R", "LINK.17R"), 0);
    ASSERT_EQ(symlink("DIR.16R", "DIRLINK.18R"), 0);
  }
  test_support::ScopedWorkingDir dir_;
};

TEST_F(ScanDirectoryTest, OrdinaryFilesOfTheExtension) {
  const struct {
    const char* extension;
    std::vector<std::string> names;  // sorted
  } kCases[] = {
      // Links to files count, links to directories do not.
      {"??R", {"03151230.16R", "03151230.19R", "LINK.17R"}},
      {"16R", {"03151230.16R"}},
      {"raw", {"03151230.RAW", "a.raw"}},
      {"RA", {"B.RA"}},
      {"", {"NOEXT"}},
      {"*",
       {"03151230.16R", "03151230.19R", "03151230.RAW", "B.RA", "LINK.17R",
        "NOEXT", "a.raw"}},
      {"DAT", {}},
      {"../", {}},
  };
  const core::DirectoryIndex here("");
  for (const auto& c : kCases) {
    std::vector<std::string> names = core::scanDirectory(here, c.extension);
    // The expected lists are in byte order, capitals before small letters, so the order the scan
    // itself returns is not tested.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << c.extension;
  }
}

TEST(ClearRowsTest, ClearsOnlyTheRowsNamed) {
  core::MemoryScreen screen;
  for (int row = 20; row <= 24; ++row) {
    screen.moveTo(row, 3);
    screen.write("text");
  }
  core::clearRows(screen, {20, 22, 24});
  for (int row = 20; row <= 24; ++row) {
    // Text written at column 3 reads back behind two blanks, as columns count from 1; the even
    // rows are the cleared ones.
    EXPECT_EQ(screen.rowText(row), row % 2 == 0 ? "" : "  text") << row;
  }
}

}  // namespace
