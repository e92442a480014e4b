/*
 * Runs the orbsift binary as a separate program in temporary directories and checks what it leaves
 * there. Tests build captures in memory with CaptureBuilder, write them out, start the program,
 * then compare its exit code, messages, copied captures, .SUM files and ORBSIFT.LOG with exact
 * expected text. The fixture gives its tests one directory and short helpers for names relative to
 * it. tree() shows stray or missing files, and logRows() removes the dependence on scan order.
 * Files that must survive are planted before the run and read again after it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/log_texts.h"
#include "tests/support/pty_runner.h"
#include "tests/support/test_dirs.h"
#include "tests/support/vt_screen.h"
#include "tools/capture_builder.h"

namespace {

using capture_builder::CaptureBuilder;
using test_support::readFile;
using test_support::runProgram;
using test_support::ScopedTempDir;

using test_support::kCommonLogHeader;
// Lines in the files end in CRLF, while the program's messages below end in a plain LF, so the two
// kinds of expected text cannot share line endings.
const char kSummaryHead[] = "FILE NAME        WOD CHANNELS (HEX)\r\n";
// The leading CRLF makes the blank line between the last capture and the end mark.
const char kSummaryEnd[] = "\r\nEnd of Data\r\n";
// The order matters: tests look for these four lines as one block. The messages show backslashes
// although the directories on disk are WOD/PACSAT and so on.
const char kTreeMessages[] =
    "Creating WOD Subdirectory\n"
    "Creating \\WOD\\PACSAT Subdirectory\n"
    "Creating \\WOD\\LUSAT Subdirectory\n"
    "Creating \\WOD\\WEBER Subdirectory\n";

std::string orbsift() { return test_support::binaryPath("orbsift"); }

// Builds the whole expected .SUM file. Callers pass lines without line ends but with the trailing
// blanks, since the comparison is byte for byte.
std::string summary(const std::vector<std::string>& lines) {
  std::string text = kSummaryHead;
  for (const std::string& line : lines) text += line + "\r\n";
  return text + kSummaryEnd;
}

// Every entry below `root`, sorted: directories end in "/", links in "@".
std::vector<std::string> tree(const std::string& root) {
  // The iterator does not descend into linked directories by default, so a link yields one entry
  // and nothing of what it points to.
  std::vector<std::string> names;
  namespace fs = std::filesystem;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    std::string name = e.path().lexically_relative(root).string();
    // The link test must come first: is_directory() follows links, so a link to a directory would
    // otherwise be shown with "/" and look like a real one.
    if (e.is_symlink()) {
      name += "@";
    } else if (e.is_directory()) {
      name += "/";
    }
    names.push_back(name);
  }
  // Byte order puts capitals before small letters, so expected lists must have "WEBER/" ahead of
  // "dove/".
  std::sort(names.begin(), names.end());
  return names;
}

// The log rows below the header, sorted (the scan takes files in directory
// order).
std::vector<std::string> logRows(const std::string& log) {
  std::vector<std::string> rows;
  // sizeof counts the closing NUL of the array, hence the - 1 here and below. A wrong header is a
  // non-fatal failure with an empty result, because the fatal ASSERT macros cannot be used in a
  // function that returns a value.
  if (log.compare(0, sizeof kCommonLogHeader - 1, kCommonLogHeader) != 0) {
    ADD_FAILURE() << "log header: " << log;
    return rows;
  }
  std::istringstream in(log.substr(sizeof kCommonLogHeader - 1));
  // getline drops the LF but keeps the CR, so expected rows end in "\r".
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Frames that ORBSIFT passes over untested; an address field of 38
// addresses overflows in any frame.
std::vector<capture_builder::Address> manyDigipeaters() {
  // The 36 relays plus the destination and the source make the 38 addresses.
  return std::vector<capture_builder::Address>(36, {"RELAY", 1});
}

// GoogleTest builds a new fixture object for each test, so each test starts with its own directory
// and no log or WOD tree from another one.
class OrbsiftTest : public ::testing::Test {
 protected:
  // Runs the program inside the test's directory, which is why tests and messages use relative
  // names such as WOD/PACSAT. It can be called again in one test to see how a run treats the
  // results of an earlier one.
  test_support::RunResult run(const std::vector<std::string>& args = {}) {
    return runProgram(orbsift(), args, "", dir_.path());
  }
  void write(const std::string& name, const std::string& bytes) {
    test_support::writeFile(dir_.file(name), bytes);
  }
  std::string file(const std::string& name) {
    return readFile(dir_.file(name));
  }
  // mkdir makes one level only, so WOD must be made before WOD/PACSAT. A failed ASSERT leaves this
  // helper but not the calling test, which goes on.
  void makeDir(const std::string& name) {
    ASSERT_EQ(::mkdir(dir_.file(name).c_str(), 0777), 0) << name;
  }
  ScopedTempDir dir_;
};

// Covers a normal scan: which names are taken, which satellite gets the copy, what is counted and
// what a repeated run changes.
TEST_F(OrbsiftTest, FilesEachCaptureThatHoldsWod) {
  // Damage ahead of the first WODCH frame is counted, damage behind it is
  // never seen, and only the first WODCH frame decides.
  const std::string pacsat =
      CaptureBuilder()
          .raw("noise\xC0")
          .illegalCallSign("WOD", "PACSAT", "x")
          .frame("STATUS", 0, "PACSAT", 11, manyDigipeaters(), "x")
          .wod("PACSAT", {{5, "abc"}})
          .wodch("PACSAT", {1, 2, 10})
          .wod("PACSAT", {{6, "abc"}})
          .illegalCallSign("WODCH", "PACSAT", "x")
          .oversized("WODCH", "PACSAT", 300)
          .wodch("LUSAT", {5})
          .take();
  // An overflowing WODCH frame still counts as WOD, with an empty list.
  const std::string lusat = CaptureBuilder()
                                .oversized("WODCH", "LUSAT", 255)
                                .wodch("LUSAT", {3})
                                .take();
  // The later PACSAT frame must not put this capture under WOD/PACSAT as well. The IDs 14 and 3
  // are listed as 0E and 03, in frame order and not sorted.
  const std::string weber =
      CaptureBuilder().wodch("WEBER", {14, 3}).wodch("PACSAT", {5}).take();
  // WOD and TLM frames alone do not make a capture worth filing: this one is processed and logged,
  // but no copy is expected.
  const std::string dove_without_wodch =
      CaptureBuilder(1).wod("DOVE", {{1, "x"}}).tlm("DOVE", 1, {}).take();
  write("04191305.16R", pacsat);
  write("04200247.19R", lusat);
  write("04221918.18R", weber);
  write("04210931.17R", dove_without_wodch);
  // Holds a good WODCH frame, so only its name can keep it out of a run without arguments.
  write("PA920419.RAW", CaptureBuilder().wodch("PACSAT", {7}).take());
  // A directory whose name matches the pattern, to show that it is not taken for a capture.
  makeDir("DIR.16R");

  test_support::RunResult result = run();
  ASSERT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find(std::string("\n\n") + kTreeMessages +
                               "Processing File: "),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("ORBSIFT      Version 1.1"), std::string::npos);
  EXPECT_NE(result.output.find("Processing File: 04210931.17R"),
            std::string::npos);
  EXPECT_EQ(result.output.find("PA920419.RAW"), std::string::npos);
  EXPECT_EQ(result.output.find("DIR.16R"), std::string::npos);

  // The list must stay in the byte order that tree() returns. It is complete, so a leftover
  // temporary file or an unexpected satellite directory fails the test.
  const std::vector<std::string> expected_tree = {"04191305.16R",
                                                  "04200247.19R",
                                                  "04210931.17R",
                                                  "04221918.18R",
                                                  "DIR.16R/",
                                                  "ORBSIFT.LOG",
                                                  "PA920419.RAW",
                                                  "WOD/",
                                                  "WOD/LUSAT/",
                                                  "WOD/LUSAT/04200247.19R",
                                                  "WOD/LUSAT/LUSAT.SUM",
                                                  "WOD/PACSAT/",
                                                  "WOD/PACSAT/04191305.16R",
                                                  "WOD/PACSAT/PACSAT.SUM",
                                                  "WOD/WEBER/",
                                                  "WOD/WEBER/04221918.18R",
                                                  "WOD/WEBER/WEBER.SUM"};
  const std::string pacsat_sum = summary({"04191305.16R     01  02  0A  "});
  const std::string lusat_sum = summary({"04200247.19R     "});
  const std::string weber_sum = summary({"04221918.18R     0E  03  "});
  // The middle number counts overflows and the last one illegal call signs. For the PACSAT
  // capture, the STATUS frame with 38 addresses gives the 1 in the middle and the bad WOD call
  // sign gives the last 1. The leading noise adds to no count, and the damage behind the first
  // WODCH frame would have made both numbers 2.
  const std::vector<std::string> rows = {
      "04191305.16R        0        1        1\r",
      "04200247.19R        0        1        0\r",
      "04210931.17R        0        0        0\r",
      "04221918.18R        0        0        0\r"};
  // Shared by both runs, since a second run has to leave exactly the same files. The last check
  // makes sure that the source capture is still in place and unchanged.
  auto check = [&] {
    EXPECT_EQ(tree(dir_.path()), expected_tree);
    EXPECT_EQ(file("WOD/PACSAT/04191305.16R"), pacsat);
    EXPECT_EQ(file("WOD/LUSAT/04200247.19R"), lusat);
    EXPECT_EQ(file("WOD/WEBER/04221918.18R"), weber);
    EXPECT_EQ(file("WOD/PACSAT/PACSAT.SUM"), pacsat_sum);
    EXPECT_EQ(file("WOD/LUSAT/LUSAT.SUM"), lusat_sum);
    EXPECT_EQ(file("WOD/WEBER/WEBER.SUM"), weber_sum);
    EXPECT_EQ(file("04191305.16R"), pacsat);
  };
  check();
  EXPECT_EQ(logRows(file("ORBSIFT.LOG")), rows);

  // A second run makes the same copies and summaries; the tree is there.
  test_support::RunResult again = run();
  ASSERT_EQ(again.exit_code, 0) << again.output;
  // The messages appear only when a directory is really made.
  EXPECT_EQ(again.output.find("Creating"), std::string::npos);
  check();
  // The log is appended to, so each row is expected twice. Doubling the rows in place keeps the
  // list sorted, and a second header in the log would show up as an extra row.
  std::vector<std::string> twice;
  for (const std::string& row : rows) twice.insert(twice.end(), 2, row);
  EXPECT_EQ(logRows(file("ORBSIFT.LOG")), twice);
}

TEST_F(OrbsiftTest, TheArgumentRawTakesOnlyRawFiles) {
  write("pa920419.raw", CaptureBuilder().wodch("PACSAT", {1}).take());
  write("04191305.16R", CaptureBuilder().wodch("PACSAT", {2}).take());
  test_support::RunResult result = run({"RAWDATA"});
  ASSERT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(file("WOD/PACSAT/PACSAT.SUM"), summary({"pa920419.raw     01  "}));
  // With a single row there is no scan order to allow for, so the whole log is compared.
  EXPECT_EQ(file("ORBSIFT.LOG"),
            std::string(kCommonLogHeader) +
                "pa920419.raw        0        0        0\r\n");
  EXPECT_FALSE(test_support::fileExists(dir_.file("WOD/PACSAT/04191305.16R")));
}

// The text file holds a valid WODCH frame, yet its name keeps it out. The log is still made, with
// the header alone, and no .SUM file appears.
TEST_F(OrbsiftTest, NoMatchingFileMakesTheTreeOnly) {
  write("NOTES.TXT", CaptureBuilder().wodch("PACSAT", {2}).take());
  test_support::RunResult result = run();
  ASSERT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find(std::string("\n\n") + kTreeMessages),
            std::string::npos)
      << result.output;
  EXPECT_EQ(file("ORBSIFT.LOG"), kCommonLogHeader);
  EXPECT_EQ(tree(dir_.path()), (std::vector<std::string>{
                                   "NOTES.TXT", "ORBSIFT.LOG", "WOD/",
                                   "WOD/LUSAT/", "WOD/PACSAT/", "WOD/WEBER/"}));
}

// Plants a marker text in all three summaries and then files a capture for PACSAT only. Writing
// empty summaries for the other two would destroy the lists of earlier runs.
TEST_F(OrbsiftTest, SummaryFilesOfSatellitesNotFoundStayAsTheyWere) {
  makeDir("WOD");
  for (const char* sat : {"PACSAT", "LUSAT", "WEBER"}) {
    makeDir(std::string("WOD/") + sat);
    write(std::string("WOD/") + sat + "/" + sat + ".SUM",
          std::string("earlier ") + sat);
  }
  write("X.16R", CaptureBuilder().wodch("PACSAT", {0x1F}).take());
  ASSERT_EQ(run().exit_code, 0);
  EXPECT_EQ(file("WOD/PACSAT/PACSAT.SUM"), summary({"X.16R     1F  "}));
  EXPECT_EQ(file("WOD/LUSAT/LUSAT.SUM"), "earlier LUSAT");
  EXPECT_EQ(file("WOD/WEBER/WEBER.SUM"), "earlier WEBER");
}

// The first list has no blank between 01 and FFF, yet it must read as the three IDs 01, FFF and
// 1F. The four zero bytes ahead of the text are not part of the list.
TEST_F(OrbsiftTest, SummaryLinesOfOddLists) {
  // IDs above 255 take as many digits as they need; lower-case digits read
  // like upper-case ones; a list that cannot be read is empty.
  write("A.16R", CaptureBuilder()
                     .frame("WODCH", 0, "PACSAT", 11,
                            std::string(4, '\0') + "01FFF 1F\r")
                     .take());
  write("B.18R",
        CaptureBuilder()
            .wodch("WEBER", {0xAB, 0x0C}, 0, capture_builder::HexDigits::kLower)
            .take());
  // An empty list still earns a line, with the name and its five blanks, because the capture was
  // copied.
  write("C.19R", CaptureBuilder().wodch("LUSAT", {}).take());
  ASSERT_EQ(run().exit_code, 0);
  EXPECT_EQ(file("WOD/PACSAT/PACSAT.SUM"),
            summary({"A.16R     01  FFF  1F  "}));
  EXPECT_EQ(file("WOD/WEBER/WEBER.SUM"), summary({"B.18R     AB  0C  "}));
  EXPECT_EQ(file("WOD/LUSAT/LUSAT.SUM"), summary({"C.19R     "}));
}

// Uses 310 captures so that a limit on the number of lines kept for one satellite would show as
// missing entries.
TEST_F(OrbsiftTest, ListsEveryCaptureOfASatellite) {
  std::vector<std::string> expected;
  for (int i = 0; i < 310; ++i) {
    const std::string name = "C" + std::to_string(i) + ".16R";
    write(name, CaptureBuilder().wodch("PACSAT", {i % 256}).take());
    static const char kHex[] = "0123456789ABCDEF";
    // Two hex digits of i % 256: for i = 300 that is 44, giving digits 2 and C. i % 16 can skip
    // the first remainder because 256 is a multiple of 16. The sum runs from the string on the
    // left, so each digit is appended as a character and not added as a number.
    expected.push_back(name + "     " + kHex[i % 256 / 16] + kHex[i % 16] +
                       "  \r");
  }
  ASSERT_EQ(run().exit_code, 0);
  std::istringstream in(file("WOD/PACSAT/PACSAT.SUM"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // One header, 310 captures, a blank line and the end mark: indexes 0, 1 to 310, 311 and 312.
  ASSERT_EQ(lines.size(), 310u + 3);
  EXPECT_EQ(lines.front(), "FILE NAME        WOD CHANNELS (HEX)\r");
  EXPECT_EQ(lines[311], "\r");
  EXPECT_EQ(lines[312], "End of Data\r");
  std::vector<std::string> listed(lines.begin() + 1, lines.begin() + 311);
  // The program lists captures in directory order and the names sort as text (C10 before C2), so
  // both sides are sorted before they are compared.
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
}

TEST_F(OrbsiftTest, CopiesWholeCapturesAndNeverWritesThroughALink) {
  capture_builder::WodOptions options;
  options.records = 40000;
  const std::string big = capture_builder::wodCapture(options);
  // Guards the premise of the test: the capture must be larger than four blocks of 65535 bytes, or
  // a copy cut short at such a size would go unnoticed.
  ASSERT_GT(big.size(), 4u * 65535);
  const std::string small = CaptureBuilder().wodch("PACSAT", {4}).take();
  write("BIG.16R", big);
  write("SMALL.16R", small);
  makeDir("WOD");
  makeDir("WOD/PACSAT");
  // Earlier "copies" that are links to other files: replacing them must
  // leave those files alone.
  write("KEEP.BIN", "a file that only shares its inode");
  // A hard link: opening the old copy and writing into it would change KEEP.BIN too, as both names
  // share one inode.
  ASSERT_EQ(::link(dir_.file("KEEP.BIN").c_str(),
                   dir_.file("WOD/PACSAT/BIG.16R").c_str()),
            0);
  write("LINKED.TXT", "a file a link points to");
  // The target is resolved from the link's own directory, so two steps up lead to LINKED.TXT
  // beside the captures. The link's name differs from SMALL.16R in case only, so this also covers
  // finding an old copy by a different spelling.
  ASSERT_EQ(
      ::symlink("../../LINKED.TXT", dir_.file("WOD/PACSAT/small.16r").c_str()),
      0);
  // A capture that is a link to its own earlier copy: the copy is made
  // from it, not emptied before it is read.
  const std::string filed = CaptureBuilder().wodch("PACSAT", {9}).take();
  write("WOD/PACSAT/FILED.16R", filed);
  ASSERT_EQ(::symlink("WOD/PACSAT/FILED.16R", dir_.file("FILED.16R").c_str()),
            0);

  test_support::RunResult result = run();
  ASSERT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(file("WOD/PACSAT/BIG.16R"), big);
  // The earlier copy is replaced under the spelling it had.
  EXPECT_EQ(file("WOD/PACSAT/small.16r"), small);
  EXPECT_EQ(file("KEEP.BIN"), "a file that only shares its inode");
  EXPECT_EQ(file("LINKED.TXT"), "a file a link points to");
  EXPECT_EQ(file("BIG.16R"), big);
  EXPECT_EQ(file("WOD/PACSAT/FILED.16R"), filed);
  // No name carries "@", so small.16r is now a plain file that took the link's place, and no
  // temporary file is left over.
  EXPECT_EQ(tree(dir_.path() + "/WOD/PACSAT"),
            (std::vector<std::string>{"BIG.16R", "FILED.16R", "PACSAT.SUM",
                                      "small.16r"}));
}

// DOVE is not among the satellites whose directories the program makes. The same capture is tried
// first without a directory and then with one.
TEST_F(OrbsiftTest, AnUnknownSatelliteNeedsItsDirectory) {
  const std::string dove = CaptureBuilder(1).wodch("DOVE", {1, 2}).take();
  write("X.17R", dove);
  makeDir("WOD");
  makeDir("WOD/PACSAT");
  write("WOD/PACSAT/PACSAT.SUM", "earlier");

  // Without one the capture is reported, logged and not copied.
  test_support::RunResult result = run();
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find("File: X.17R - No WOD directory for DOVE\n"),
            std::string::npos)
      << result.output;
  // The missing directory adds to none of the three counts, and the exit code stays 0.
  const std::string row = "X.17R        0        0        0\r\n";
  EXPECT_EQ(file("ORBSIFT.LOG"), kCommonLogHeader + row);
  EXPECT_EQ(file("WOD/PACSAT/PACSAT.SUM"), "earlier");
  EXPECT_EQ(tree(dir_.path() + "/WOD"),
            (std::vector<std::string>{"LUSAT/", "PACSAT/", "PACSAT/PACSAT.SUM",
                                      "WEBER/"}));

  // A directory of that name inside WOD takes the copy; no list holds it.
  makeDir("WOD/dove");
  result = run();
  ASSERT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(file("WOD/dove/X.17R"), dove);
  EXPECT_EQ(tree(dir_.path() + "/WOD"),
            (std::vector<std::string>{"LUSAT/", "PACSAT/", "PACSAT/PACSAT.SUM",
                                      "WEBER/", "dove/", "dove/X.17R"}));
  EXPECT_EQ(file("WOD/PACSAT/PACSAT.SUM"), "earlier");
  EXPECT_EQ(file("ORBSIFT.LOG"), kCommonLogHeader + row + row);
}

// Needs a file system that tells a.16r from A.16R, or the second write would replace the first
// capture before the run.
TEST_F(OrbsiftTest, ACopyOfThisRunIsReplacedUnderItsSpelling) {
  // Two captures whose names differ in letter case only: the second copy
  // replaces the first, which the run made, under the first one's name.
  const std::string lower = CaptureBuilder().wodch("PACSAT", {1}).take();
  const std::string upper = CaptureBuilder().wodch("PACSAT", {2}).take();
  write("a.16r", lower);
  write("A.16R", upper);
  test_support::RunResult result = run();
  ASSERT_EQ(result.exit_code, 0) << result.output;
  // This local hides the summary() helper for the rest of the test.
  const std::string summary = file("WOD/PACSAT/PACSAT.SUM");
  const size_t first = sizeof kSummaryHead - 1;
  // Which capture comes first depends on directory order, so the test reads it from the first line
  // after the header. Both names are five characters long.
  const std::string first_name = summary.substr(first, 5);
  ASSERT_TRUE(first_name == "a.16r" || first_name == "A.16R") << summary;
  std::vector<std::string> entries = {first_name, "PACSAT.SUM"};
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(tree(dir_.path() + "/WOD/PACSAT"), entries);
  // The copy has the first capture's name but the second one's bytes: if a.16r came first, the
  // contents must be those of A.16R.
  EXPECT_EQ(file("WOD/PACSAT/" + first_name),
            first_name == "a.16r" ? upper : lower);
}

// Takes a fresh directory for each name instead of the fixture, so that one case cannot leave
// files that hide or cause a failure in the next.
TEST(OrbsiftHostileNameTest, NothingIsWrittenOutsideTheTree) {
  // Each name would lead out of WOD/<satellite> if it were taken as a path.
  for (const char* name : {"..", ".", "../x", "x/..", "/tmp", "../..", "x/"}) {
    SCOPED_TRACE(name);
    ScopedTempDir dir;
    const std::string capture = CaptureBuilder().wodch(name, {1}).take();
    test_support::writeFile(dir.file("H.16R"), capture);
    // Gives "../x" a real target: from WOD it leads to this directory, so a copy made through that
    // path would appear below x/ in the tree.
    ASSERT_EQ(::mkdir(dir.file("x").c_str(), 0777), 0);
    test_support::RunResult result = runProgram(orbsift(), {}, "", dir.path());
    // Such a name is handled like any satellite without a directory: reported, with exit code 0
    // and no copy.
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_NE(result.output.find(
                  std::string("File: H.16R - No WOD directory for ") + name),
              std::string::npos)
        << result.output;
    EXPECT_EQ(readFile(dir.file("H.16R")), capture);
    EXPECT_EQ(
        tree(dir.path()),
        (std::vector<std::string>{"H.16R", "ORBSIFT.LOG", "WOD/", "WOD/LUSAT/",
                                  "WOD/PACSAT/", "WOD/WEBER/", "x/"}));
  }
}

TEST_F(OrbsiftTest, TreeDirectoriesThatAreLinksAreNotFollowed) {
  const std::string capture = CaptureBuilder().wodch("PACSAT", {1}).take();
  write("H.16R", capture);
  makeDir("WOD");
  // Copying through this link would put the copy on the capture itself.
  ASSERT_EQ(::symlink("..", dir_.file("WOD/PACSAT").c_str()), 0);
  test_support::RunResult result = run();
  // The exit code is the error number shown in the message. Unlike a missing directory, a link in
  // its place ends the run with an error.
  EXPECT_EQ(result.exit_code, 20);
  EXPECT_NE(
      result.output.find("I/O error 20 (Not a directory): WOD/PACSAT/H.16R"),
      std::string::npos)
      << result.output;
  EXPECT_EQ(file("H.16R"), capture);
  // The link is still there as a link, and no PACSAT.SUM was written through it into the directory
  // above.
  EXPECT_EQ(tree(dir_.path()), (std::vector<std::string>{
                                   "H.16R", "ORBSIFT.LOG", "WOD/", "WOD/LUSAT/",
                                   "WOD/PACSAT@", "WOD/WEBER/"}));
}

TEST_F(OrbsiftTest, AFullDiskEndsTheRunAndLeavesNoShortCopy) {
  capture_builder::WodOptions options;
  // The capture must be larger than 64 * 512 = 32768 bytes, or the copy would fit and nothing
  // would fail.
  options.records = 30000;
  const std::string big = capture_builder::wodCapture(options);
  write("BIG.16R", big);
  makeDir("WOD");
  makeDir("WOD/PACSAT");
  write("WOD/PACSAT/BIG.16R", "the earlier copy");
  write("WOD/PACSAT/PACSAT.SUM", "earlier");
  // Files may grow to 64 blocks of 512 bytes: the log fits, the copy not.
  test_support::RunResult result =
      runProgram("/bin/sh", {"-c", "ulimit -f 64 && exec \"$0\"", orbsift()},
                 "", dir_.path());
  EXPECT_EQ(result.exit_code, 27) << result.output;
  EXPECT_NE(
      result.output.find("I/O error 27 (File too large): WOD/PACSAT/BIG.16R"),
      std::string::npos)
      << result.output;
  EXPECT_EQ(file("WOD/PACSAT/BIG.16R"), "the earlier copy");
  EXPECT_EQ(file("WOD/PACSAT/PACSAT.SUM"), "earlier");
  // No partial file under another name may remain beside the earlier copy.
  EXPECT_EQ(tree(dir_.path() + "/WOD/PACSAT"),
            (std::vector<std::string>{"BIG.16R", "PACSAT.SUM"}));
  EXPECT_EQ(file("BIG.16R"), big);
}

// Checks the layout as a terminal shows it, where line ends and blank rows matter. The WODCH frame
// comes last because damage is counted only ahead of it.
TEST_F(OrbsiftTest, MessageLinesOnATerminal) {
  write("S.16R", CaptureBuilder()
                     .illegalCallSign("TLM", "PACSAT", "abc")
                     .frame("WOD", 0, "PACSAT", 11, manyDigipeaters(), "x")
                     .tlm("PACSAT", 1, {{99, 1}})
                     .wodch("PACSAT", {1})
                     .take());
  test_support::PtyRun pty(orbsift(), {}, dir_.path());
  ASSERT_EQ(pty.wait(), 0);
  test_support::VtScreen screen(pty.output());
  // The title is 24 characters long, so 28 blanks centre it on 80 columns.
  EXPECT_EQ(screen.rowText(4),
            std::string(28, ' ') + "ORBSIFT      Version 1.1")
      << screen.screenText();
  EXPECT_EQ(screen.rowText(14),
            "naming standard and must contain the raw data in KISS format.");
  EXPECT_EQ(screen.rowText(17), "Creating WOD Subdirectory");
  EXPECT_EQ(screen.rowText(20), "Creating \\WOD\\WEBER Subdirectory");
  EXPECT_EQ(screen.rowText(21), "Processing File: S.16R");
  // The overflow line stands above the call sign line although the bad call sign comes first in
  // the capture, so the order of messages is not the order of frames.
  EXPECT_EQ(screen.rowText(22),
            "File: S.16R - Frame Length Overflow Error Logged");
  // TLM frames are not read: no corrupt data.
  EXPECT_EQ(screen.rowText(23), "");
  EXPECT_EQ(screen.rowText(24), "File: S.16R - Illegal Call Sign Error Logged");
}

}  // namespace
