// --help, -h, /? and --version as the first argument of every program: the
// answer on standard output, exit code 0, and nothing else touched; an
// answer that cannot be written is one line on standard error and the
// error number.
#include "core/process/program_info.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/pty_runner.h"
#include "tests/support/test_dirs.h"

namespace {

using test_support::ScopedTempDir;

const char* const kPrograms[] = {"orbtab", "valtab", "flagdump", "retitle",
                                 "orbsift"};
const char* const kAllPrograms[] = {"orbtab",  "valtab",  "flagdump",
                                    "retitle", "orbsift", "tabplot"};

// A directory in which every program would find work: a capture that
// RETITLE would rename and an archive-named one that ORBSIFT would file.
void fillDirectory(const ScopedTempDir& dir) {
  for (const char* name : {"PA920419.RAW", "04191305.16R", "PACCOEF"}) {
    test_support::writeFile(dir.file(name), test_support::readExample(name));
  }
}

TEST(ProgramInfoTest, AnswersOnStandardOutputAndTouchesNothing) {
  ScopedTempDir dir;
  fillDirectory(dir);
  const std::vector<std::string> before = test_support::listDir(dir.path());
  for (const char* program : kPrograms) {
    for (const char* argument : {"--help", "-h", "/?", "--version"}) {
      SCOPED_TRACE(std::string(program) + " " + argument);
      // Standard error is dropped: the answer must be on standard output.
      // Standard input holds answers that a prompt would take.
      test_support::RunResult run = test_support::runProgram(
          "/bin/sh",
          {"-c", "exec \"$0\" \"$1\" 2>/dev/null",
           test_support::binaryPath(program), argument},
          "PA920419.RAW\nOUT.TXT\n1", dir.path());
      EXPECT_EQ(run.exit_code, 0);
      if (std::string(argument) == "--version") {
        EXPECT_EQ(run.output, std::string(program) +
                                  " (Microsat telemetry tools) " +
                                  core::suiteVersion() + "\n");
      } else {
        EXPECT_EQ(run.output.rfind("Usage: " + std::string(program), 0), 0u)
            << run.output;
        EXPECT_NE(run.output.find("Exit codes:"), std::string::npos);
        EXPECT_TRUE(
            run.output.ends_with(".\nSee man " + std::string(program) + "\n"))
            << run.output;
      }
      EXPECT_EQ(test_support::listDir(dir.path()), before);
    }
  }
  EXPECT_EQ(test_support::readFile(dir.file("PA920419.RAW")),
            test_support::readExample("PA920419.RAW"));
}

TEST(ProgramInfoTest, AnAnswerThatCannotBeWrittenFails) {
  if (!test_support::fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ScopedTempDir dir;
  for (const char* program : kAllPrograms) {
    for (const char* argument : {"--help", "--version"}) {
      SCOPED_TRACE(std::string(program) + " " + argument);
      test_support::RunResult run = test_support::runProgram(
          "/bin/sh",
          {"-c", "exec \"$0\" \"$1\" >/dev/full",
           test_support::binaryPath(program), argument},
          "", dir.path());
      EXPECT_EQ(run.exit_code, 28);
      EXPECT_EQ(run.output,
                "I/O error 28 (No space left on device): standard output\n");
    }
  }
  EXPECT_TRUE(test_support::listDir(dir.path()).empty());
}

TEST(ProgramInfoTest, TabplotEndsItsHelpWithTheManPage) {
  ScopedTempDir dir;
  test_support::RunResult run = test_support::runProgram(
      test_support::binaryPath("tabplot"), {"--help"}, "", dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.output.ends_with(".\n\nSee man tabplot\n")) << run.output;
}

// At a terminal too: no screen cleared, no mode changed.
TEST(ProgramInfoTest, LeavesATerminalAlone) {
  const termios fresh = test_support::freshTerminalModes();
  ScopedTempDir dir;
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    test_support::PtyRun run(test_support::binaryPath(program), {"--help"},
                             dir.path(),
                             test_support::PtyOptions().window(24, 80));
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(run.output().find('\x1b'), std::string::npos);
    EXPECT_NE(run.output().find("Usage: "), std::string::npos);
    test_support::expectSameModes(run.terminalModes(), fresh);
  }
  EXPECT_TRUE(test_support::listDir(dir.path()).empty());
}

}  // namespace
