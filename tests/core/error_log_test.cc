/*
 * Checks the error log, the start-up screen lines and the prompts that choose a run's input and
 * output files. Log tests work on real files in a temporary directory and compare their whole
 * contents, line ends included. Screen tests feed scripted answers to a MemoryScreen and read back
 * rows, bells and the transcript. The prompt tests share a fixture that makes the temporary
 * directory current, and a helper that runs the prompts once and copies out what they left behind.
 */
#include "core/error_log.h"

#include <gtest/gtest.h>

#include <string>

#include "core/capture_stream.h"
#include "core/console.h"
#include "core/text_file.h"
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

// A second open finds the file and adds no second header. Counts are right-aligned in nine columns
// straight after the unpadded name, so 0 takes eight blanks and 40000 takes four, and the columns
// shift with the name's length.
TEST(ErrorLogTest, CreatedOnceThenAppendedTo) {
  ScopedTempDir dir;
  core::ErrorLog log(dir.file("ORBTAB.LOG"));
  ASSERT_TRUE(core::openErrorLog(log).ok());
  EXPECT_EQ(test_support::readFile(dir.file("ORBTAB.LOG")), kHeader);

  core::FileErrorCounts counts;
  counts.frame_length = 2;
  counts.call_sign = 1;
  ASSERT_TRUE(core::appendLogRow(log, "PA920419.RAW", counts).ok());
  core::ErrorLog again(dir.file("ORBTAB.LOG"));
  ASSERT_TRUE(core::openErrorLog(again).ok());
  // Starts from zero again, or the 2 and 1 of the first row would show up in the second.
  counts = core::FileErrorCounts();
  counts.corrupt_data = 40000;
  ASSERT_TRUE(core::appendLogRow(again, "X.RAW", counts).ok());
  EXPECT_EQ(test_support::readFile(dir.file("ORBTAB.LOG")),
            std::string(kHeader) +
                "PA920419.RAW        0        2        1\r\n"
                "X.RAW    40000        0        0\r\n");
}

// A log whose name differs only in letter case is appended to, and its old text gets no header. On
// a case-sensitive file system a plain open would start a second file, which the last check rules
// out.
TEST(ErrorLogTest, ExistingLogInOtherCaseIsUsed) {
  ScopedTempDir dir;
  test_support::writeFile(dir.file("flagdump.log"), "old\r\n");
  core::ErrorLog log(dir.file("FLAGDUMP.LOG"));
  ASSERT_TRUE(core::openErrorLog(log).ok());
  ASSERT_TRUE(core::appendLogRow(log, "A", core::FileErrorCounts()).ok());
  EXPECT_EQ(test_support::readFile(dir.file("flagdump.log")),
            "old\r\nA        0        0        0\r\n");
  EXPECT_FALSE(test_support::fileExists(dir.file("FLAGDUMP.LOG")));
}

// The left margin is (80 - length) / 2 rounded down: 23 characters give 28.5, so 28, the same as
// 24 characters.
TEST(ErrorLogTest, CentredLines) {
  core::MemoryScreen screen;
  core::centreLine(screen, std::string(23, 'x'));
  core::centreLine(screen, std::string(24, 'y'));
  EXPECT_EQ(screen.rowText(1), std::string(28, ' ') + std::string(23, 'x'));
  EXPECT_EQ(screen.rowText(2), std::string(28, ' ') + std::string(24, 'y'));
}

TEST(ErrorLogTest, BannerAndDelimiterRows) {
  core::Banner banner{"ORBTAB      Version 1.4",
                      "04/19/92",
                      {"one", "two", "three", "four", "five", "six"}};
  core::MemoryScreen screen;
  core::showBanner(screen, banner, false);
  // The first argument decides: /C selects commas and the /t behind it changes nothing.
  core::FieldDelimiter d = core::readDelimiterOption(screen, {"/C", "/t"});
  EXPECT_EQ(d, core::FieldDelimiter::kComma);
  EXPECT_EQ(screen.rowText(4),
            std::string(28, ' ') + "ORBTAB      Version 1.4");
  EXPECT_EQ(screen.rowText(6), std::string(36, ' ') + "04/19/92");
  EXPECT_EQ(screen.rowText(10), "one");
  EXPECT_EQ(screen.rowText(15), "six");
  EXPECT_EQ(screen.rowText(17), "Using Comma Delimited Fields.");
  EXPECT_EQ(screen.cursorRow(), 19);

  struct Case {
    std::vector<std::string> args;
    core::FieldDelimiter delimiter;
    const char* line;
  };
  const Case cases[] = {
      {{}, core::FieldDelimiter::kSpace, "Using space delimited fields."},
      {{"/c"}, core::FieldDelimiter::kComma, "Using Comma Delimited Fields."},
      {{"/T"}, core::FieldDelimiter::kTab, "Using Tab Delimited Fields."},
      {{"/x"},
       core::FieldDelimiter::kSpace,
       "Invalid Command Line prompt.  /c or /t only.  Using default setting"},
      {{"/tab"},
       core::FieldDelimiter::kSpace,
       "Invalid Command Line prompt.  /c or /t only.  Using default setting"},
  };
  // The message is followed by one blank row, which puts the cursor on row 3. The whole argument
  // must match in either letter case, so /tab is refused and falls back to spaces.
  for (const Case& c : cases) {
    core::MemoryScreen s;
    EXPECT_EQ(core::readDelimiterOption(s, c.args), c.delimiter);
    EXPECT_EQ(s.rowText(1), c.line);
    EXPECT_EQ(s.cursorRow(), 3);
  }
}

// Holds copies, because the reporter they come from ends with runPrompts.
struct PromptRun {
  core::Status status;
  core::RunFiles files;
  core::FileErrorCounts counts;
  std::string reporter_name;
};

PromptRun runPrompts(core::MemoryScreen& screen, const ScopedTempDir& dir) {
  core::DamageReporter reporter(screen);
  // A leftover count, so that a test can see opening the input file set it back to 0.
  reporter.counts().call_sign = 9;
  core::CaptureStream capture(core::kLongHeaderCapacity);
  core::TextWriter output;
  PromptRun run;
  run.status =
      core::openRunFiles(screen, reporter, capture, output, &run.files);
  run.counts = reporter.counts();
  run.reporter_name = reporter.fileName();
  // Closing must also succeed when the prompts ended before any output file was opened, as after
  // q.
  EXPECT_TRUE(output.close().ok());
  (void)dir;
  return run;
}

// Names typed at the prompts are relative, so the temporary directory has to be the current one
// while a test runs. TearDown moves back before dir_ is destroyed.
class PromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With a null buffer getcwd allocates the string itself, so TearDown has to free it.
    old_dir_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    test_support::writeFile("pa920419.raw", "capture");
    test_support::writeFile("TAKEN.TXT", "keep");
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_dir_), 0);
    free(old_dir_);
  }
  ScopedTempDir dir_;
  char* old_dir_ = nullptr;
};

TEST_F(PromptTest, AcceptsNamesAndOpensBothFiles) {
  core::MemoryScreen screen({"PA920419.RAW", "OUT.TXT"});
  screen.moveTo(16, 1);
  PromptRun run = runPrompts(screen, dir_);
  ASSERT_TRUE(run.status.ok()) << run.status.message();
  EXPECT_EQ(screen.rowText(16), "Input File Name:   PA920419.RAW");
  EXPECT_EQ(screen.rowText(17), "Output File Name:  OUT.TXT");
  // The screen keeps the name as typed, while the run and the reporter use the spelling found on
  // disk.
  EXPECT_EQ(run.files.input.found, "pa920419.raw");
  EXPECT_EQ(run.reporter_name, "pa920419.raw");
  EXPECT_EQ(run.counts.call_sign, 0);
  EXPECT_TRUE(test_support::fileExists("OUT.TXT"));
  EXPECT_EQ(test_support::readFile("OUT.TXT"), "");
}

// MISSING.RAW and taken.txt are refused with one bell each, the latter because TAKEN.TXT exists in
// other letter case. Q is then accepted as the output name, so NEW.TXT is never asked for.
TEST_F(PromptTest, RepeatsUntilNamesAreAcceptable) {
  core::MemoryScreen screen(
      {"MISSING.RAW", "pa920419.raw", "taken.txt", "Q", "NEW.TXT"});
  screen.moveTo(16, 1);
  PromptRun run = runPrompts(screen, dir_);
  ASSERT_TRUE(run.status.ok());
  // Q is a file name at the output prompt.
  EXPECT_EQ(run.files.output, "Q");
  EXPECT_EQ(screen.rowText(1), "taken.txt already exists!  Try again");
  EXPECT_EQ(screen.rowText(22), "Input File Name:   pa920419.raw");
  EXPECT_EQ(screen.rowText(23), "Output File Name:  Q");
  EXPECT_EQ(screen.bellCount(), 2);
  // The final screen doesn't show the order of events; the transcript does: bell, message, then
  // the prompt again on row 22.
  EXPECT_NE(
      screen.transcript().find("\aMISSING.RAW not found!  Enter file name "
                               "again or Q to quit\n@22,1Input File Name:   "),
      std::string::npos)
      << screen.transcript();
}

TEST_F(PromptTest, QuitAndEndOfInput) {
  {
    core::MemoryScreen screen({"q"});
    PromptRun run = runPrompts(screen, dir_);
    // Quitting is not ok, so the caller stops, yet its exit code is 0. Running out of answers, as
    // in the next block, gives 1.
    EXPECT_EQ(run.status.exitCode(), 0);
    EXPECT_FALSE(run.status.ok());
    EXPECT_EQ(screen.rowText(2), "User ABORT!");
    EXPECT_EQ(screen.bellCount(), 1);
  }
  {
    core::MemoryScreen screen({"PA920419.RAW"});
    PromptRun run = runPrompts(screen, dir_);
    EXPECT_EQ(run.status.exitCode(), 1);
    EXPECT_FALSE(test_support::fileExists("Q"));
  }
}

// Twelve characters are room for eight, a dot and three. The cut comes before the lookup, so the
// first name still finds its file; the output name keeps an eight-character extension, as only the
// total length is limited.
TEST_F(PromptTest, LongNamesAreCutToTwelveCharacters) {
  core::MemoryScreen screen({"pa920419.rawEXTRA", "OUT.TXTTTTTTTTTTT"});
  PromptRun run = runPrompts(screen, dir_);
  ASSERT_TRUE(run.status.ok());
  EXPECT_EQ(run.files.input.typed, "pa920419.raw");
  EXPECT_EQ(run.files.output, "OUT.TXTTTTTT");
}

}  // namespace
