/*
 * Checks DOS file naming on top of a POSIX file system: wildcard patterns, the 8.3 name form, and
 * lookups that ignore letter case. Most tests build a small temporary directory, call one
 * operation and then look at the files themselves. Failures come back as a Status whose exit code
 * is the errno value. Creating and renaming must refuse a name that is already taken in any letter
 * case, and DirectoryIndex must give the same answers after its own renames.
 */
#include "core/files/dos_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/test_dirs.h"

namespace {

using test_support::ScopedTempDir;
using test_support::writeFile;

TEST(DosFilesTest, WildcardMatching) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.??R", "03151230.16R", true},
      {"*.??R", "03151230.19r", true},
      {"*.??R", "03151230.RAW", false},
      {"*.RAW", "03151230.RAW", true},
      {"*.RAW", "pa920419.raw", true},
      {"*.R??", "A.R", true},  // "?" matches the blank fill
      {"*.??R", "A.R", false},
      {"*.??R", "A", false},
      {"PA920419.RAW", "pa920419.RAW", true},
      {"PA920419.RAW", "PA920419.RA", false},
      {"PA*.RAW", "PAX.RAW", true},
      {"PA*.RAW", "XPA.RAW", false},
      {"P?.RAW", "PA.RAW", true},
      {"P?.RAW", "P.RAW", true},
      {"P?.RAW", "PAB.RAW", false},
      {"*.*", "ANY.TXT", true},
      {"*.*", "NOEXT", true},
      {"*.", "NOEXT", true},
      {"*.", "EXT.X", false},
      {"*.DA", "X.DAT", false},
      {"", "X", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::matchesDosPattern(c.pattern, c.name), c.match)
        << c.pattern << " vs " << c.name;
  }
}

// One to eight characters, then optionally a dot with one to three more. A dot with nothing before
// or behind it is refused, as are a second dot and a blank.
TEST(DosFilesTest, DosNameForm) {
  for (const char* good :
       {"A", "ABCDEFGH", "ABCDEFGH.TXT", "X.Y", "03151230.16R"}) {
    EXPECT_TRUE(core::isDosName(good)) << good;
  }
  for (const char* bad : {"", "ABCDEFGHI", "A.TEXT", "A.", "A.B.C", ".A", "A B",
                          "long-name.kiss"}) {
    EXPECT_FALSE(core::isDosName(bad)) << bad;
  }
}

TEST(DosFilesTest, SearchSeesOrdinaryFilesOfDosFormOnly) {
  ScopedTempDir dir;
  writeFile(dir.file("A.RAW"), "x");
  writeFile(dir.file("b.raw"), "x");
  writeFile(dir.file(".HIDDEN.RAW"), "x");
  writeFile(dir.file("longname12.raw"), "x");
  writeFile(dir.file("C.TXT"), "x");
  ASSERT_EQ(mkdir(dir.file("D.RAW").c_str(), 0777), 0);
  // Links count as what they point to: E.RAW leads to a directory and is left out, F.RAW leads to
  // a file and is found.
  ASSERT_EQ(symlink(dir.file("D.RAW").c_str(), dir.file("E.RAW").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("A.RAW").c_str(), dir.file("F.RAW").c_str()), 0);

  core::DirectorySearch search(dir.path() + "/*.RAW");
  std::vector<std::string> found;
  std::string name;
  while (search.next(&name)) found.push_back(name);
  // Directory order is not fixed, so the names are sorted first; capitals sort before small
  // letters, which puts b.raw last.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"A.RAW", "F.RAW", "b.raw"}));

  EXPECT_TRUE(core::findFirstFile(dir.path() + "/B.RAW", &name));
  EXPECT_EQ(name, "b.raw");
  EXPECT_FALSE(core::findFirstFile(dir.path() + "/D.RAW", &name));
}

TEST(DosFilesTest, CaseBlindPathsAndExclusiveCreate) {
  ScopedTempDir dir;
  ASSERT_EQ(mkdir(dir.file("wod").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(dir.file("wod/pacsat").c_str(), 0777), 0);
  // Parts of the path that exist take their spelling on disk. X.RAW does not exist yet and stays
  // as typed, which is the name a new file then gets.
  EXPECT_EQ(core::resolveCaseBlind(dir.path() + "/WOD/PACSAT/X.RAW"),
            dir.path() + "/wod/pacsat/X.RAW");

  int fd = -1;
  ASSERT_TRUE(core::createNewFile(dir.path() + "/WOD/PACSAT/X.RAW", &fd).ok());
  close(fd);
  core::Status again =
      core::createNewFile(dir.path() + "/wod/pacsat/X.RAW", &fd);
  EXPECT_EQ(again.exitCode(), EEXIST);
  EXPECT_TRUE(core::existsCaseBlind(dir.path() + "/wod/pacsat/x.raw"));
}

// On a case-sensitive file system a plain rename to TAKEN.16R would succeed and leave two names
// that DOS could not tell apart. After the refusal both files must be unchanged.
TEST(DosFilesTest, RenameNeverReplaces) {
  ScopedTempDir dir;
  writeFile(dir.file("OLD.RAW"), "old");
  writeFile(dir.file("taken.16r"), "keep");
  core::Status clash =
      core::renameNoReplace(dir.file("OLD.RAW"), dir.file("TAKEN.16R"));
  EXPECT_EQ(clash.exitCode(), EEXIST);
  EXPECT_EQ(test_support::readFile(dir.file("taken.16r")), "keep");
  EXPECT_EQ(test_support::readFile(dir.file("OLD.RAW")), "old");

  ASSERT_TRUE(
      core::renameNoReplace(dir.file("OLD.RAW"), dir.file("NEW.16R")).ok());
  EXPECT_EQ(test_support::readFile(dir.file("NEW.16R")), "old");
  EXPECT_FALSE(test_support::fileExists(dir.file("OLD.RAW")));
}

// A plain read-only open would succeed on a directory and would wait on a FIFO until a writer
// came. Both must fail at once instead, with fd left at -1.
TEST(DosFilesTest, OnlyRegularFilesOpenByName) {
  ScopedTempDir dir;
  writeFile(dir.file("file"), "x");
  ASSERT_EQ(mkdir(dir.file("dir").c_str(), 0777), 0);
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  const struct {
    const char* name;
    int error;
  } kCases[] = {{"FILE", 0}, {"dir", EISDIR}, {"fifo", ENXIO}};
  for (const auto& c : kCases) {
    int fd = -1;
    core::Status status =
        core::openRegularFile(dir.file(c.name), O_RDONLY, &fd);
    EXPECT_EQ(status.exitCode(), c.error) << c.name;
    EXPECT_EQ(fd >= 0, c.error == 0) << c.name;
    if (fd >= 0) close(fd);
  }
}

TEST(DosFilesTest, TheIndexKeepsUpWithItsRenames) {
  ScopedTempDir dir;
  writeFile(dir.file("a.raw"), "a");
  writeFile(dir.file("B.RAW"), "b");
  core::DirectoryIndex index(dir.path());
  EXPECT_TRUE(index.contains("A.RAW"));
  EXPECT_EQ(index.spelling("A.RAW"), "a.raw");
  // A name the index does not hold comes back unchanged.
  EXPECT_EQ(index.spelling("c.raw"), "c.raw");

  // The rename goes through the index, which finds a.raw for A.RAW and then swaps the old entry
  // for the new one. Without that, the next rename would not see X.16R as taken.
  ASSERT_TRUE(core::renameNoReplace(index, "A.RAW", "X.16R").ok());
  EXPECT_EQ(test_support::readFile(dir.file("X.16R")), "a");
  EXPECT_FALSE(index.contains("a.raw"));
  // The new name is taken now, in any letter case.
  EXPECT_EQ(core::renameNoReplace(index, "B.RAW", "x.16r").exitCode(), EEXIST);
  EXPECT_EQ(test_support::readFile(dir.file("B.RAW")), "b");
  // No such file is on disk: add and remove change only the index, so code that creates or deletes
  // files by other means has to call them.
  index.add("Y.16R");
  EXPECT_EQ(index.spelling("y.16r"), "Y.16R");
  index.remove("Y.16R");
  EXPECT_FALSE(index.contains("Y.16R"));
}

// The error number serves twice, as the exit code and, with the system's text for it, in the
// message.
TEST(DosFilesTest, IoErrorMessage) {
  core::Status s = core::Status::IoError(13, "OUT.TXT");
  EXPECT_EQ(s.message(), "I/O error 13 (Permission denied): OUT.TXT");
  EXPECT_EQ(s.exitCode(), 13);
  EXPECT_FALSE(s.ok());
}

}  // namespace
