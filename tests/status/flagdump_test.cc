/*
 * Runs the flagdump program from end to end: the tests write capture files into a temporary
 * directory, answer the prompts for the input and output names, and compare the text file, the
 * error log and the screen output. The answers go in through runProgram all at once, except in the
 * last test, which types them on a pseudo-terminal and checks rows of the screen. The directory
 * belongs to one test, so FLAGDUMP.LOG gathers a row from each completed run in it, and the
 * expected log follows the order of the runs.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/log_texts.h"
#include "tests/support/pty_runner.h"
#include "tests/support/test_dirs.h"
#include "tests/support/vt_screen.h"
#include "tools/capture_builder.h"

namespace {

using capture_builder::byteString;
using capture_builder::CaptureBuilder;
using capture_builder::utcSeconds;
using test_support::readFile;
using test_support::runProgram;
using test_support::ScopedTempDir;

using test_support::kCommonLogHeader;

const char kTableHead[] =
    " \r\n \r\nTime (UTC)              Status Byte Data(hex)\r\n \r\n";

std::string flagdump() { return test_support::binaryPath("flagdump"); }

class FlagdumpTest : public ::testing::Test {
 protected:
  // The keys are the answers in order, one per line: the capture's name, then the output name,
  // with further lines where a prompt repeats.
  test_support::RunResult run(const std::string& keys) {
    return runProgram(flagdump(), {}, keys, dir_.path());
  }
  void writeCapture(const std::string& name, const std::string& bytes) {
    test_support::writeFile(dir_.file(name), bytes);
  }
  std::string file(const std::string& name) {
    return readFile(dir_.file(name));
  }
  ScopedTempDir dir_;
};

TEST_F(FlagdumpTest, WritesEveryStatusFrameInHex) {
  const int32_t t = utcSeconds(1992, 4, 19, 12, 0, 5);
  CaptureBuilder capture;
  // Only the first and last frames become rows: telemetry is passed over, and the oversized frame
  // and the illegal call sign each add 1 to the log. The last body holds 0xC0 and 0xDB, the KISS
  // bytes FEND and FESC, which must come out as plain data.
  capture.raw("noise ahead of the first frame\xC0")
      .status("PACSAT", t, byteString({0x01, 0xAB, 0x00}))
      .tlm("PACSAT", t + 10, {{0, 100}, {1, 200}})
      .illegalCallSign("STATUS", "PACSAT", std::string(8, 'x'))
      .oversized("STATUS", "PACSAT", 255, t + 20)
      .status("PACSAT", t + 65, byteString({0xC0, 0xDB, 0x7F, 0x10}));
  writeCapture("PA920419.RAW", capture.bytes());

  // The name is typed in lower case but the file is stored in upper case, so the lookup must not
  // depend on case.
  test_support::RunResult result = run("pa920419.raw\nstatus.txt\n");
  ASSERT_EQ(result.exit_code, 0) << result.output;
  // Every line shows the last frame's byte count; cells a frame did not
  // fill are 0.
  EXPECT_EQ(file("status.txt"),
            std::string("PACSAT     4/19/1992     UTC\r\n") + kTableHead +
                "12:00:05  01 AB 00 00 \r\n"
                "12:01:10  C0 DB 7F 10 \r\n");
  EXPECT_EQ(file("FLAGDUMP.LOG"),
            std::string(kCommonLogHeader) +
                "PA920419.RAW        0        1        1\r\n");
  EXPECT_NE(
      result.output.find("File: PA920419.RAW - Illegal Call Sign Error Logged"),
      std::string::npos);
  EXPECT_NE(result.output.find(
                "File: PA920419.RAW - Frame Length Overflow Error Logged"),
            std::string::npos);
  EXPECT_NE(result.output.find("FLAGDUMP     Version 1.6"), std::string::npos);
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos)
      << "no escapes in a pipe";

  // A second run appends its row below the first.
  test_support::RunResult again = run("PA920419.RAW\nSTATUS2.TXT\n");
  ASSERT_EQ(again.exit_code, 0);
  EXPECT_EQ(file("FLAGDUMP.LOG"),
            std::string(kCommonLogHeader) +
                "PA920419.RAW        0        1        1\r\n" +
                "PA920419.RAW        0        1        1\r\n");
}

TEST_F(FlagdumpTest, KeepsAllFramesAndBytes) {
  CaptureBuilder capture;
  std::string expected;
  const int32_t start = utcSeconds(2001, 2, 3, 4, 5, 6);
  std::string bytes;
  // The values step by 7 and wrap past 255: b = 37 gives 259, stored as 03.
  for (int b = 0; b < 40; ++b) bytes.push_back(static_cast<char>(b * 7));
  std::string hex;
  // Unsigned, since a negative char would index digits before its start; 0xC4 gives 'C' from the
  // high half and '4' from the low.
  for (unsigned char b : bytes) {
    static const char digits[] = "0123456789ABCDEF";
    hex += digits[b >> 4];
    hex += digits[b & 15];
    hex += ' ';
  }
  for (int f = 0; f < 150; ++f) {
    capture.status("DOVE", start + f, bytes);
    // Seconds counted from 04:05:00, as the first frame is at 04:05:06. Frame 54 gives s = 60 and
    // so 04:06:00; the last, 149, gives 155 and 04:07:35.
    int s = 6 + f;
    expected += "04:" + std::string(s / 60 + 5 < 10 ? "0" : "") +
                std::to_string(5 + s / 60) + ":" + (s % 60 < 10 ? "0" : "") +
                std::to_string(s % 60) + "  " + hex + "\r\n";
  }
  writeCapture("DOVE.RAW", capture.bytes());
  ASSERT_EQ(run("DOVE.RAW\nOUT\n").exit_code, 0);
  EXPECT_EQ(file("OUT"), "DOVE     2/3/2001     UTC\r\n" +
                             std::string(kTableHead) + expected);
}

TEST_F(FlagdumpTest, EmptyAndCutCaptures) {
  writeCapture("EMPTY.RAW", "");
  ASSERT_EQ(run("EMPTY.RAW\nE.TXT\n").exit_code, 0);
  // Without any frame the name is blank and the date all zeros, yet the title and table head are
  // still written.
  EXPECT_EQ(file("E.TXT"), std::string("     0/0/0     UTC\r\n") + kTableHead);

  // The cut frame counts neither as a line nor in the byte count.
  CaptureBuilder capture;
  const int32_t t = utcSeconds(1992, 4, 19, 23, 59, 59);
  capture.status("WEBER", t, byteString({0x11, 0x22}))
      .status("WEBER", t + 1, byteString({1, 2, 3, 4, 5, 6}));
  // Three bytes off the end leave the second frame's time whole but its body unfinished. That
  // time, a second after 23:59:59, falls on 4/20, which is the date in the title although the only
  // row is from 4/19.
  capture.cutAt(capture.size() - 3);
  writeCapture("CUT.RAW", capture.bytes());
  ASSERT_EQ(run("CUT.RAW\nC.TXT\n").exit_code, 0);
  EXPECT_EQ(file("C.TXT"), std::string("WEBER     4/20/1992     UTC\r\n") +
                               kTableHead + "23:59:59  11 22 \r\n");

  // Cut inside the time field: the date is still that of the whole frame.
  CaptureBuilder in_time;
  in_time.status("WEBER", t, byteString({0x11, 0x22}));
  const size_t first = in_time.size();
  in_time.status("DOVE", t + 5 * 86400, byteString({1, 2, 3}));
  // 2 bytes ahead of the addresses, 14 of addresses, 2 of control and PID, then 2 of the 4 time
  // bytes.
  in_time.cutAt(first + 2 + 14 + 2 + 2);
  writeCapture("TIME.RAW", in_time.bytes());
  ASSERT_EQ(run("TIME.RAW\nT.TXT\n").exit_code, 0);
  EXPECT_EQ(file("T.TXT"), std::string("WEBER     4/19/1992     UTC\r\n") +
                               kTableHead + "23:59:59  11 22 \r\n");
  EXPECT_EQ(file("FLAGDUMP.LOG"),
            std::string(kCommonLogHeader) +
                "EMPTY.RAW        0        0        0\r\n"
                "CUT.RAW        0        0        0\r\n"
                "TIME.RAW        0        0        0\r\n");
}

TEST_F(FlagdumpTest, PromptsRepeatAndStop) {
  writeCapture("A.RAW", CaptureBuilder().status("PACSAT", 0, "x").bytes());
  test_support::writeFile(dir_.file("taken.txt"), "keep me");

  test_support::RunResult result = run("NOPE.RAW\nA.RAW\nTAKEN.TXT\nNEW.TXT\n");
  ASSERT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find(
                "\aNOPE.RAW not found!  Enter file name again or Q to quit"),
            std::string::npos);
  EXPECT_NE(result.output.find("\aTAKEN.TXT already exists!  Try again"),
            std::string::npos);
  EXPECT_EQ(file("taken.txt"), "keep me");
  EXPECT_TRUE(test_support::fileExists(dir_.file("NEW.TXT")));

  test_support::RunResult quit = run("Q\n");
  EXPECT_EQ(quit.exit_code, 0);
  EXPECT_NE(quit.output.find("\aUser ABORT!"), std::string::npos);

  // Input ends at the output prompt: exit code 1, where Q gives 0.
  test_support::RunResult ended = run("A.RAW\n");
  EXPECT_EQ(ended.exit_code, 1);

  // Neither stop adds a row; only the first run did.
  EXPECT_EQ(file("FLAGDUMP.LOG"), std::string(kCommonLogHeader) +
                                      "A.RAW        0        0        0\r\n");
}

TEST_F(FlagdumpTest, FailedCreateEndsWithTheErrorNumber) {
  writeCapture("A.RAW", CaptureBuilder().status("PACSAT", 0, "x").bytes());
  test_support::RunResult result = run("A.RAW\nNODIR/O.TXT\n");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.output.find(
                "I/O error 2 (No such file or directory): NODIR/O.TXT"),
            std::string::npos)
      << result.output;
  // The header alone shows that the log was begun although the run failed before adding its row.
  EXPECT_EQ(file("FLAGDUMP.LOG"), kCommonLogHeader);
}

TEST_F(FlagdumpTest, DamageReportStandsOnRow24OfATerminal) {
  CaptureBuilder capture;
  capture.illegalCallSign("STATUS", "PACSAT", "abcdef")
      .status("PACSAT", 0, "x");
  writeCapture("BAD.RAW", capture.bytes());
  test_support::PtyRun pty(flagdump(), {}, dir_.path());
  // Each answer waits for its prompt, so that its echo lands behind the prompt on the screen.
  ASSERT_TRUE(pty.waitFor("Input File Name:   "));
  pty.send("BAD.RAW\r");
  ASSERT_TRUE(pty.waitFor("Output File Name:  "));
  pty.send("OUT.TXT\r");
  EXPECT_EQ(pty.wait(), 0);
  test_support::VtScreen screen(pty.output());
  EXPECT_EQ(screen.rowText(24),
            "File: BAD.RAW - Illegal Call Sign Error Logged")
      << screen.screenText();
  // The 24 characters are centred on 80 columns, with 28 blanks on either side.
  EXPECT_EQ(screen.rowText(4),
            std::string(28, ' ') + "FLAGDUMP     Version 1.6");
  EXPECT_EQ(screen.rowText(16), "Input File Name:   BAD.RAW");
  EXPECT_EQ(screen.rowText(17), "Output File Name:  OUT.TXT");
}

}  // namespace
