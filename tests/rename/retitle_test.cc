/*
 * Runs the retitle program as a child process in temporary directories filled with built captures,
 * and checks what it leaves behind. A capture's first usable TLM frame gives the new name: month,
 * day, hour and minute of its time, then an extension that depends on the satellite. The tests
 * compare the directory listing, the file contents, the exact bytes of RETITLE.LOG and the
 * messages. A table covers single captures, each in a fresh directory, while the fixture tests use
 * one directory through a whole test, so several runs can add to the same log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/pty_runner.h"
#include "tests/support/test_dirs.h"
#include "tests/support/vt_screen.h"
#include "tools/capture_builder.h"

namespace {

using capture_builder::CaptureBuilder;
using capture_builder::utcSeconds;
using test_support::listDir;
using test_support::readFile;
using test_support::runProgram;
using test_support::ScopedTempDir;

// Compared byte for byte with the start of the log, so blanks and CR LF pairs count.
const char kLogHeader[] =
    "Telemetry File Processing Error Log\r\n\r\n\r\n"
    "                                    <<****** ERRORS ******>>\r\n"
    "Orig File Name     New File Name    Corrupt   Frame     Call\r\n"
    "                                      Data    Length    Sign\r\n\r\n";

std::string retitle() { return test_support::binaryPath("retitle"); }

// Text wider than the column is returned whole. The comparison comes first because the subtraction
// is unsigned and would wrap.
std::string pad(const std::string& text, size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// One log row: names right-aligned in 12 with 7 blanks between, counts in 9.
std::string logRow(const std::string& old_name, const std::string& new_name,
                   int corrupt, int length, int call) {
  // The widths add up to 12 + 7 + 12 + 3 * 9 = 58 characters before CR LF.
  return pad(old_name, 12) + "       " + pad(new_name, 12) +
         pad(std::to_string(corrupt), 9) + pad(std::to_string(length), 9) +
         pad(std::to_string(call), 9) + "\r\n";
}

// Frames of kinds RETITLE does not read are passed over untested; an
// address field of 38 addresses overflows in any frame.
std::vector<capture_builder::Address> manyDigipeaters() {
  // With the destination and the source, 36 digipeaters make 38 addresses of 7 bytes each, 266
  // bytes in all.
  return std::vector<capture_builder::Address>(36, {"RELAY", 1});
}

// GoogleTest builds a new fixture object for each test, so each starts with an empty directory,
// while repeated run() calls within one test see the files and log of the earlier ones.
class RetitleTest : public ::testing::Test {
 protected:
  test_support::RunResult run(const std::vector<std::string>& args = {}) {
    return runProgram(retitle(), args, "", dir_.path());
  }
  void write(const std::string& name, const std::string& bytes) {
    test_support::writeFile(dir_.file(name), bytes);
  }
  std::string file(const std::string& name) {
    return readFile(dir_.file(name));
  }
  std::string log() { return file("RETITLE.LOG"); }
  ScopedTempDir dir_;
};

// Checks the expected-row helper itself against a literal, so that a slip in its padding is not
// mistaken for a fault of the program. The second name ends at 12 + 7 + 12 = 31.
TEST(RetitleLogRowTest, NamesEndInColumns12And31) {
  EXPECT_EQ(logRow("A.RAW", "03151230.16R", 0, 2, 1),
            "       A.RAW       03151230.16R        0        2        1\r\n");
  EXPECT_EQ(logRow("A.RAW", "03151230.16R", 0, 2, 1).size(), 58u + 2);
}

struct RenameCase {
  const char* what;
  std::string capture;
  const char* new_name;  // nullptr: not renamed
  // The counts expected in the log row, in column order. In the case with the late TLM frame, 2,
  // 1, 2 stand for the pairs numbered 71 and 200, the STATUS frame with 38 addresses, and the call
  // signs xxxxxx and yyyyyy. The damage behind that TLM frame, zzzzzz included, adds nothing.
  int corrupt, length, call;
};

std::vector<RenameCase> renameCases() {
  std::vector<RenameCase> cases;
  // 15 March, 12:30:45 becomes 03151230: the year and the seconds are dropped, and the seconds do
  // not round the minute up.
  cases.push_back(
      {"PACSAT",
       CaptureBuilder()
           .tlm("PACSAT", utcSeconds(1992, 3, 15, 12, 30, 45), {{0, 1}})
           .take(),
       "03151230.16R", 0, 0, 0});
  cases.push_back({"DOVE keeps its leading zeros",
                   CaptureBuilder(1)
                       .tlm("DOVE", utcSeconds(1992, 1, 5, 7, 8, 9), {{3, 4}})
                       .take(),
                   "01050708.17R", 0, 0, 0});
  cases.push_back({"WEBER",
                   CaptureBuilder()
                       .tlm("WEBER", utcSeconds(1993, 12, 31, 23, 59, 59), {})
                       .take(),
                   "12312359.18R", 0, 0, 0});
  // Midnight must come out as 0000, not as an empty or shortened field.
  cases.push_back(
      {"LUSAT",
       CaptureBuilder()
           .tlm("LUSAT", utcSeconds(2001, 10, 2, 0, 0, 0), {{70, 9}})
           .take(),
       "10020000.19R", 0, 0, 0});
  // Damage ahead of the first TLM frame is counted, also inside it; what
  // lies behind it is never read, and a later satellite does not count.
  cases.push_back({"TLM late in the file",
                   CaptureBuilder()
                       .raw("stray bytes\xC0")
                       .illegalCallSign("TLM", "PACSAT", "xxxxxx")
                       .frame("STATUS", 0, "PACSAT", 11, manyDigipeaters(), "x")
                       .status("PACSAT", 5, "status")
                       .wodch("PACSAT", {1, 2})
                       .wod("PACSAT", {{6, "ab"}})
                       .illegalCallSign("STATUS", "PACSAT", "yyyyyy")
                       .tlm("PACSAT", utcSeconds(1992, 4, 19, 13, 5, 9),
                            {{71, 1}, {2, 3}, {200, 4}})
                       .illegalCallSign("TLM", "LUSAT", "zzzzzz")
                       .oversized("TLM", "PACSAT", 300)
                       .tlm("LUSAT", utcSeconds(1992, 5, 1, 0, 0, 0), {{99, 1}})
                       .take(),
                   "04191305.16R", 2, 1, 2});
  // The same frame counts once as a length error and still supplies the time and the satellite, so
  // damage of this kind does not stop the rename.
  cases.push_back(
      {"an overflowing first TLM frame still names its capture",
       CaptureBuilder()
           .oversized("TLM", "WEBER", 260, utcSeconds(1992, 4, 22, 19, 18, 0))
           .take(),
       "04221918.18R", 0, 1, 0});
  // STATUS and WOD frames come from a known satellite but never name a file. The one TLM frame has
  // an illegal call sign, so it is counted and does not name the file either.
  cases.push_back({"only STATUS and WOD",
                   CaptureBuilder()
                       .status("PACSAT", 5, "abc")
                       .wodch("PACSAT", {1})
                       .wod("PACSAT", {{6, "a"}})
                       .illegalCallSign("TLM", "PACSAT", "x")
                       .take(),
                   nullptr, 0, 0, 1});
  // An empty capture still gets a log row, with zeros. The case after it keeps 2 + 14 + 2 + 2 = 20
  // bytes: FEND and KISS command, two 7-byte addresses, control and PID, and two bytes of the
  // time.
  cases.push_back({"empty file", "", nullptr, 0, 0, 0});
  // The capture ends two bytes into the time field: no time to name it by.
  cases.push_back(
      {"a first TLM frame cut inside its time field",
       CaptureBuilder()
           .tlm("PACSAT", utcSeconds(1992, 3, 15, 12, 30, 45), {{0, 1}})
           .cutAt(2 + 14 + 2 + 2)
           .take(),
       nullptr, 0, 0, 0});
  // The time is complete here, so the call sign alone prevents the rename, and it is not counted
  // as an error.
  cases.push_back({"a call sign outside the table",
                   CaptureBuilder().tlm("PACSA", 700000000, {{1, 1}}).take(),
                   nullptr, 0, 0, 0});
  // The name would hold a "/": it never becomes part of a file name.
  cases.push_back({"a call sign with a slash",
                   CaptureBuilder().tlm("../AB", 700000000, {}).take(), nullptr,
                   0, 0, 0});
  // TLM-10 puts the blank in front of the call sign into the name.
  cases.push_back({"a two-digit destination SSID",
                   CaptureBuilder()
                       .frame("TLM", 10, "PACSAT", 11,
                              capture_builder::tlmInfo(700000000, {{1, 1}}))
                       .take(),
                   nullptr, 0, 0, 0});
  return cases;
}

TEST(RetitleCasesTest, RenamesOrReportsEachCapture) {
  for (const RenameCase& c : renameCases()) {
    SCOPED_TRACE(c.what);
    // A directory per case keeps the log to the header and a single row, and stops captures from
    // colliding over a name.
    ScopedTempDir dir;
    test_support::writeFile(dir.file("CAPTURE.RAW"), c.capture);
    test_support::RunResult result = runProgram(retitle(), {}, "", dir.path());
    // A capture that cannot be named is not a failure of the run: the exit code is 0 either way.
    ASSERT_EQ(result.exit_code, 0) << result.output;
    if (c.new_name != nullptr) {
      EXPECT_EQ(listDir(dir.path()),
                (std::vector<std::string>{c.new_name, "RETITLE.LOG"}));
      // A rename must leave the contents untouched, damaged frames included.
      EXPECT_EQ(readFile(dir.file(c.new_name)), c.capture);
      EXPECT_NE(result.output.find(std::string("CAPTURE.RAW was renamed to ") +
                                   c.new_name),
                std::string::npos)
          << result.output;
      EXPECT_EQ(result.output.find("Invalid Satellite Name"),
                std::string::npos);
    } else {
      EXPECT_EQ(listDir(dir.path()),
                (std::vector<std::string>{"CAPTURE.RAW", "RETITLE.LOG"}));
      EXPECT_EQ(readFile(dir.file("CAPTURE.RAW")), c.capture);
      EXPECT_NE(result.output.find(
                    "Invalid Satellite Name or No Name/Telemetry Found\n"
                    "CAPTURE.RAW was NOT renamed!"),
                std::string::npos)
          << result.output;
    }
    // Twelve asterisks fill the new-name column when the file kept its name.
    EXPECT_EQ(readFile(dir.file("RETITLE.LOG")),
              kLogHeader + logRow("CAPTURE.RAW",
                                  c.new_name ? c.new_name : "************",
                                  c.corrupt, c.length, c.call));
  }
}

TEST_F(RetitleTest, TheFirstArgumentGivesTheExtension) {
  write("a.raw", CaptureBuilder()
                     .tlm("PACSAT", utcSeconds(1992, 4, 19, 1, 2, 3), {})
                     .take());
  write("B.DAT", CaptureBuilder()
                     .tlm("LUSAT", utcSeconds(1992, 4, 20, 4, 5, 6), {})
                     .take());
  write("C.DA", CaptureBuilder()
                    .tlm("WEBER", utcSeconds(1992, 4, 21, 7, 8, 9), {})
                    .take());

  // RAW as a second argument has no effect, so a.raw stays. C.DA stays too, because DA is not the
  // whole extension DAT.
  ASSERT_EQ(run({"DAT", "RAW"}).exit_code, 0);
  EXPECT_EQ(listDir(dir_.path()),
            (std::vector<std::string>{"04200405.19R", "C.DA", "RETITLE.LOG",
                                      "a.raw"}));
  // Only the first three characters count.
  ASSERT_EQ(run({"RAWDATA"}).exit_code, 0);
  EXPECT_EQ(listDir(dir_.path()),
            (std::vector<std::string>{"04190102.16R", "04200405.19R", "C.DA",
                                      "RETITLE.LOG"}));
  // Without an argument only *.RAW is taken, so this run finds nothing.
  test_support::RunResult none = run();
  ASSERT_EQ(none.exit_code, 0);
  EXPECT_EQ(none.output.find("renamed"), std::string::npos);
  // The banner appears even when there is nothing to rename.
  EXPECT_NE(none.output.find("RETITLE      Version 1.6"), std::string::npos);
  // The header was written once; the name is shown as the directory holds it.
  EXPECT_EQ(log(), kLogHeader + logRow("B.DAT", "04200405.19R", 0, 0, 0) +
                       logRow("a.raw", "04190102.16R", 0, 0, 0));
}

TEST_F(RetitleTest, NoMatchingFileLeavesAnEmptyLog) {
  write("NOTES.TXT", "x");
  test_support::RunResult result = run();
  ASSERT_EQ(result.exit_code, 0);
  EXPECT_EQ(log(), kLogHeader);
  EXPECT_EQ(result.output.find("renamed"), std::string::npos);
  // The output does not go to a terminal here, so it must hold no escape sequences;
  // MessageLinesOnATerminal covers the other case.
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
}

// Both captures lead to 04191305.16R although they are three years and 50 seconds apart. The
// second rename must stop the run rather than replace the first file.
TEST_F(RetitleTest, ASecondCaptureOfTheSameMinuteEndsTheRun) {
  // The year and the seconds are not part of the name.
  const std::string first =
      CaptureBuilder()
          .tlm("PACSAT", utcSeconds(1992, 4, 19, 13, 5, 9), {{1, 1}})
          .take();
  const std::string second =
      CaptureBuilder()
          .tlm("PACSAT", utcSeconds(1995, 4, 19, 13, 5, 59), {{2, 2}})
          .take();
  write("ONE.RAW", first);
  write("TWO.RAW", second);

  test_support::RunResult result = run();
  // 17 is EEXIST on Linux; the same number appears in the message.
  EXPECT_EQ(result.exit_code, 17);
  EXPECT_NE(result.output.find("I/O error 17 (File exists): 04191305.16R"),
            std::string::npos)
      << result.output;
  // Whichever came first is renamed and logged; the other keeps its name.
  std::vector<std::string> names = listDir(dir_.path());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "04191305.16R");
  EXPECT_EQ(names[1], "RETITLE.LOG");
  // The order in which a directory yields its entries is not fixed, so the test works out from the
  // remaining name which file was taken first and accepts either.
  const bool one_first = names[2] == "TWO.RAW";
  EXPECT_EQ(file(names[2]), one_first ? second : first);
  EXPECT_EQ(file("04191305.16R"), one_first ? first : second);
  // One row only: the file that could not be renamed is not logged.
  EXPECT_EQ(log(), kLogHeader + logRow(one_first ? "ONE.RAW" : "TWO.RAW",
                                       "04191305.16R", 0, 0, 0));
}

TEST_F(RetitleTest, ANameInOtherLetterCaseCountsAsExisting) {
  const std::string capture =
      CaptureBuilder()
          .tlm("DOVE", utcSeconds(1992, 4, 21, 9, 31, 0), {})
          .take();
  write("DO920421.RAW", capture);
  // Differs from the wanted 04210931.17R only in its last letter. On a case-sensitive file system
  // a plain rename would succeed, so the program has to compare names without regard to case.
  write("04210931.17r", "an earlier capture");

  test_support::RunResult result = run();
  EXPECT_EQ(result.exit_code, 17);
  EXPECT_NE(result.output.find("I/O error 17 (File exists): 04210931.17R"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(file("04210931.17r"), "an earlier capture");
  EXPECT_EQ(file("DO920421.RAW"), capture);
  EXPECT_EQ(listDir(dir_.path()),
            (std::vector<std::string>{"04210931.17r", "DO920421.RAW",
                                      "RETITLE.LOG"}));
  // The header is already in place when the run stops, but no row follows it.
  EXPECT_EQ(log(), kLogHeader);
}

TEST_F(RetitleTest, MessageLinesOnATerminal) {
  // One capture with one error of each kind: an illegal call sign, a frame with 38 addresses, and
  // a TLM pair numbered 80. The empty B.RAW produces no error line, which shows whether old lines
  // get cleared.
  write("A.RAW",
        CaptureBuilder()
            .illegalCallSign("TLM", "PACSAT", "abc")
            .frame("WOD", 0, "PACSAT", 11, manyDigipeaters(), "x")
            .tlm("PACSAT", utcSeconds(1992, 4, 19, 13, 5, 9), {{80, 1}})
            .take());
  write("B.RAW", "");
  // A pseudo-terminal makes the program position its text on the screen. VtScreen then turns the
  // collected output into rows, so the checks see the final picture and not the order of writing.
  test_support::PtyRun pty(retitle(), {}, dir_.path());
  ASSERT_EQ(pty.wait(), 0);
  test_support::VtScreen screen(pty.output());
  EXPECT_EQ(screen.rowText(4),
            std::string(28, ' ') + "RETITLE      Version 1.6");
  EXPECT_EQ(screen.rowText(6), std::string(36, ' ') + "04/19/92");
  EXPECT_EQ(screen.rowText(12),
            "the raw binary telemetry data captured in the KISS format.");
  // The lines of the file processed last; those of the other are cleared.
  if (screen.rowText(21) == "B.RAW was NOT renamed!") {
    EXPECT_EQ(screen.rowText(20),
              "Invalid Satellite Name or No Name/Telemetry Found");
    for (int row : {22, 23, 24}) EXPECT_EQ(screen.rowText(row), "") << row;
  } else {
    // After A.RAW the failure text that B.RAW left in row 20 must be gone, and the three error
    // lines stand below the rename message.
    EXPECT_EQ(screen.rowText(20), "") << screen.screenText();
    EXPECT_EQ(screen.rowText(21), "A.RAW was renamed to 04191305.16R");
    EXPECT_EQ(screen.rowText(22),
              "File: A.RAW - Frame Length Overflow Error Logged");
    EXPECT_EQ(screen.rowText(23), "File: A.RAWCorrupt Data Error Logged");
    EXPECT_EQ(screen.rowText(24),
              "File: A.RAW - Illegal Call Sign Error Logged");
  }
}

}  // namespace
