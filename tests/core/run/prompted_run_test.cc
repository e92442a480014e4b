/*
 * Checks the conversation a program holds with its user before and while it works, with typed
 * replies queued in a memory screen and files in a directory of the test's own. For a run, start
 * shows the banner, asks for both names and opens the files, and its status says whether to go on.
 * After that the run either ends early in stop, abort or a failed loadCoefficients, or goes
 * through firstWalk and finish, which take the capture twice from its first byte and close with
 * the log row.
 */
#include "core/run/prompted_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/calib/coefficients.h"
#include "core/console/console.h"
#include "tests/support/log_texts.h"
#include "tests/support/test_dirs.h"

namespace {

TEST(BannerTest, CentredLines) {
  core::MemoryScreen screen;
  // Both indents fit (80 - length) / 2 with the remainder dropped: 57 / 2 and 56 / 2 give 28.
  core::centreLine(screen, std::string(23, 'x'));
  core::centreLine(screen, std::string(24, 'y'));
  EXPECT_EQ(screen.rowText(1), std::string(28, ' ') + std::string(23, 'x'));
  EXPECT_EQ(screen.rowText(2), std::string(28, ' ') + std::string(24, 'y'));
}

TEST(BannerTest, BannerAndDelimiterRows) {
  core::Banner banner{"ORBTAB      Version 1.4",
                      "04/19/92",
                      {"one", "two", "three", "four", "five", "six"}};
  core::MemoryScreen screen;
  core::showBanner(screen, banner, false);
  // The first argument decides, and its case does not matter: /C wins over the /t after it.
  core::FieldDelimiter d = core::readDelimiterOption(screen, {"/C", "/t"});
  EXPECT_EQ(d, core::FieldDelimiter::kComma);
  EXPECT_EQ(screen.rowText(4),
            std::string(28, ' ') + "ORBTAB      Version 1.4");
  EXPECT_EQ(screen.rowText(6), std::string(36, ' ') + "04/19/92");
  EXPECT_EQ(screen.rowText(10), "one");
  EXPECT_EQ(screen.rowText(15), "six");
  // The help lines start on row 10, so the sixth is on row 15. The option line follows after one
  // blank row, and the cursor is left one blank row further down.
  EXPECT_EQ(screen.rowText(17), "Using Comma Delimited Fields.");
  EXPECT_EQ(screen.cursorRow(), 19);

  struct Case {
    std::vector<std::string> args;
    core::FieldDelimiter delimiter;
    const char* line;
  };
  // No argument and a wrong one both give spaces, but only the wrong one is complained about; /tab
  // fails because the whole argument must match.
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
  for (const Case& c : cases) {
    core::MemoryScreen s;
    EXPECT_EQ(core::readDelimiterOption(s, c.args), c.delimiter);
    EXPECT_EQ(s.rowText(1), c.line);
    EXPECT_EQ(s.cursorRow(), 3);
  }
}

// Four help lines: the input prompt stands on row 16, as in FLAGDUMP.
const core::Banner kBanner{"TITLE", "DATE", {"1", "2", "3", "4"}};

// Runs in a directory of its own holding a capture and a file TAKEN.TXT.
class PromptedRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::writeFile("pa920419.raw", "capture");
    test_support::writeFile("TAKEN.TXT", "keep");
  }
  std::string log() { return test_support::readFile("TEST.LOG"); }

  // Stands before log_ so that it is built first and destroyed last: TEST.LOG is a relative name
  // and must fall in this directory.
  test_support::ScopedWorkingDir dir_;
  core::ErrorLog log_{"TEST.LOG"};
};

TEST_F(PromptedRunTest, AcceptsNamesAndOpensBothFiles) {
  core::MemoryScreen screen({"PA920419.RAW", "OUT.TXT"});
  core::PromptedRun run(screen, log_, core::kLongHeaderCapacity);
  // Reported before start on purpose: start has to drop it, or the check for 0 below would see 1.
  run.reporter().report(core::Damage::kCallSign);
  ASSERT_TRUE(run.start(kBanner).ok());
  EXPECT_EQ(screen.rowText(16), "Input File Name:   PA920419.RAW");
  EXPECT_EQ(screen.rowText(17), "Output File Name:  OUT.TXT");
  EXPECT_EQ(log(), test_support::kCommonLogHeader);
  // The reports name the file as the directory holds it; counts start at 0.
  EXPECT_EQ(run.reporter().fileName(), "pa920419.raw");
  EXPECT_EQ(run.reporter().counts().call_sign, 0u);
  ASSERT_TRUE(run.capture().refill());
  EXPECT_EQ(run.capture().blockSize(), 7u);
  EXPECT_TRUE(test_support::fileExists("OUT.TXT"));
  EXPECT_EQ(test_support::readFile("OUT.TXT"), "");
}

TEST_F(PromptedRunTest, RepeatsUntilNamesAreAcceptable) {
  // Replies are used up in order: the first is refused as missing, the second taken, the third
  // refused because it matches TAKEN.TXT whatever the case, and Q is taken, so NEW.TXT is left
  // over. Each refusal rings the bell once.
  core::MemoryScreen screen(
      {"MISSING.RAW", "pa920419.raw", "taken.txt", "Q", "NEW.TXT"});
  core::PromptedRun run(screen, log_, core::kLongHeaderCapacity);
  ASSERT_TRUE(run.start(kBanner).ok());
  // Q is a file name at the output prompt.
  EXPECT_TRUE(test_support::fileExists("Q"));
  EXPECT_FALSE(test_support::fileExists("NEW.TXT"));
  EXPECT_EQ(screen.rowText(1), "taken.txt already exists!  Try again");
  EXPECT_EQ(screen.rowText(22), "Input File Name:   pa920419.raw");
  EXPECT_EQ(screen.rowText(23), "Output File Name:  Q");
  EXPECT_EQ(screen.bellCount(), 2);
  // The transcript keeps bells and cursor moves in the order they were sent, which the final rows
  // cannot show.
  EXPECT_NE(
      screen.transcript().find("\aMISSING.RAW not found!  Enter file name "
                               "again or Q to quit\n@22,1Input File Name:   "),
      std::string::npos)
      << screen.transcript();
}

TEST_F(PromptedRunTest, QuitAndEndOfInput) {
  {
    core::MemoryScreen screen({"q"});
    core::PromptedRun run(screen, log_, core::kLongHeaderCapacity);
    core::Status status = run.start(kBanner);
    // Quitting is no error, so the exit code is 0, yet the status is not ok and the caller must
    // not go on.
    EXPECT_EQ(status.exitCode(), 0);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(screen.rowText(17), "User ABORT!");
    EXPECT_EQ(screen.bellCount(), 1);
  }
  {
    // The replies end at the output prompt. That gives exit code 1, and the listing below shows
    // that no output file is made.
    core::MemoryScreen screen({"PA920419.RAW"});
    core::PromptedRun run(screen, log_, core::kLongHeaderCapacity);
    EXPECT_EQ(run.start(kBanner).exitCode(), 1);
  }
  EXPECT_EQ(
      test_support::listDir("."),
      (std::vector<std::string>{"TAKEN.TXT", "TEST.LOG", "pa920419.raw"}));
}

TEST_F(PromptedRunTest, LongNamesAreCutToTwelveCharacters) {
  // Twelve characters are an eight-letter name, a dot and a three-letter ending, so the first
  // reply still finds pa920419.raw.
  core::MemoryScreen screen({"pa920419.rawEXTRA", "OUT.TXTTTTTTTTTTT"});
  core::PromptedRun run(screen, log_, core::kLongHeaderCapacity);
  ASSERT_TRUE(run.start(kBanner).ok());
  EXPECT_TRUE(test_support::fileExists("OUT.TXTTTTTT"));
}

TEST_F(PromptedRunTest, StopsLeaveTheOutputEmptyAndWriteNoLogRow) {
  // A coefficient file of another name: loading DOVE has to fail although PACCOEF is there.
  test_support::writeFile("PACCOEF", "0: x\r\n");
  struct Case {
    const char* what;
    std::function<core::Status(core::PromptedRun&)> stop;
    std::vector<std::string> rows;  // 20, 21 and 22
    int bells;
  };
  const Case cases[] = {
      {"no coefficient file",
       [](core::PromptedRun& run) {
         core::CoefficientTable table;
         return run.loadCoefficients("DOVE", &table);
       },
       {"Could not find the file with the decoding equation coeficients!", "",
        "Program Aborted!"},
       2},
      {"abort",
       [](core::PromptedRun& run) {
         return run.abort(run.reporter().fileName() + " holds no TLM frame!");
       },
       {"pa920419.raw holds no TLM frame!", "", "Program Aborted!"},
       2},
      {"stop",
       [](core::PromptedRun& run) {
         // Unlike abort, stop rings no bell and adds no closing line: the text goes out as given
         // from row 20 on, one row for each line.
         return run.stop(20, "first line\nsecond line\n");
       },
       {"first line", "second line", ""},
       0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh name, because start refuses a file that exists and the replies would
    // then run out.
    const std::string output = "OUT" + std::to_string(n++) + ".TXT";
    core::MemoryScreen screen({"PA920419.RAW", output});
    core::PromptedRun run(screen, log_, core::kLongHeaderCapacity);
    ASSERT_TRUE(run.start(kBanner).ok());
    const core::Status status = c.stop(run);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.exitCode(), 0);
    EXPECT_EQ(screen.rowText(4), "") << "the screen is cleared";
    for (int row = 20; row <= 22; ++row) {
      EXPECT_EQ(screen.rowText(row), c.rows[row - 20]) << row;
    }
    EXPECT_EQ(screen.bellCount(), c.bells);
    EXPECT_TRUE(test_support::fileExists(output));
    EXPECT_EQ(test_support::readFile(output), "");
  }
  EXPECT_EQ(log(), test_support::kCommonLogHeader);
}

TEST_F(PromptedRunTest, TheWalksThenTheLogRow) {
  core::MemoryScreen screen({"PA920419.RAW", "OUT.TXT"});
  core::PromptedRun run(screen, log_, core::kLongHeaderCapacity);
  ASSERT_TRUE(run.start(kBanner).ok());
  std::string walks;
  // Returns nothing, as ASSERT_TRUE inside a lambda needs. It is handed to both walks and reports
  // one damage in each, which is why the log row below counts 2.
  auto walk = [&](core::CaptureStream& capture) {
    // Each walk starts from the first byte.
    ASSERT_TRUE(capture.refill());
    walks += static_cast<char>(capture.current());
    run.reporter().report(core::Damage::kFrameLength);
  };
  ASSERT_TRUE(run.firstWalk(walk).ok());
  // What is written between the walks comes ahead of what the second function given to finish
  // writes.
  run.output().writeLine("head");
  ASSERT_TRUE(run.finish(walk,
                         [&] {
                           run.output().writeLine("rest");
                           return core::Status::Ok();
                         })
                  .ok());
  EXPECT_EQ(walks, "cc");
  EXPECT_EQ(test_support::readFile("OUT.TXT"), "head\r\nrest\r\n");
  EXPECT_EQ(log(), std::string(test_support::kCommonLogHeader) +
                       "pa920419.raw        0        2        0\r\n");
}

TEST_F(PromptedRunTest, TheWalksTellHowFarTheyAre) {
  // Four blocks and a part; each read of the clock is 400 ms later.
  test_support::writeFile("pa920419.raw",
                          std::string(4 * core::kBlockSize + 1000, 'x'));
  core::MemoryScreen screen({"PA920419.RAW", "OUT.TXT"});
  screen.enableProgress();
  int64_t now = 0;
  // Steps of 400 ms are longer than the 100 ms between updates, so once the first second is over
  // no block is held back. The first block read, at 24%, still comes too early to be shown.
  core::PromptedRun run(screen, log_, core::kLongHeaderCapacity, [&] {
    now += 400;
    return now;
  });
  ASSERT_TRUE(run.start(kBanner).ok());
  auto walk = [](core::CaptureStream& capture) {
    while (capture.refill()) {
    }
  };
  ASSERT_TRUE(run.firstWalk(walk).ok());
  ASSERT_TRUE(run.finish(
                     [&](core::CaptureStream& capture) {
                       run.beginWriting();
                       walk(capture);
                     },
                     [&] {
                       // The line still stands while the rest is written; the empty text that ends
                       // the list comes after this function.
                       EXPECT_NE(screen.progressText(), "");
                       return core::Status::Ok();
                     })
                  .ok());
  EXPECT_EQ(screen.progressShown(),
            (std::vector<std::string>{
                "Reading pa920419.raw  49%  0.1 of 0.2 MB",
                "Reading pa920419.raw  74%  0.1 of 0.2 MB",
                "Reading pa920419.raw  99%  0.2 of 0.2 MB",
                "Reading pa920419.raw  100%  0.2 of 0.2 MB",
                "Writing OUT.TXT  0%",
                "Writing OUT.TXT  0%",
                "Writing OUT.TXT  24%",
                "Writing OUT.TXT  49%",
                "Writing OUT.TXT  74%",
                "Writing OUT.TXT  99%",
                "Writing OUT.TXT  100%",
                "",
            }));
}

}  // namespace
