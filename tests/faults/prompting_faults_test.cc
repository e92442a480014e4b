// Failed file operations of the three programs that ask for a capture and
// an output file: each run ends with its one-line I/O error and the error
// number as exit code, and loses nothing that was there before.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "tests/faults/fault_support.h"
#include "tests/support/test_dirs.h"
#include "tools/capture_builder.h"

namespace {

using faults::smallCapture;
using faults::Snapshot;
using test_support::RunResult;
using test_support::ScopedTempDir;

// A limit that the tables of `bigCapture` pass and the small ones do not.
constexpr rlim_t kFileSizeLimit = 16384;

std::string bigCapture() { return capture_builder::mixedCapture(11, 400000); }

class PromptingFaultTest : public ::testing::TestWithParam<faults::Program> {
 protected:
  void SetUp() override {
    faults::prepareCapture(GetParam(), dir_.path());
    // An earlier good run leaves its table and log row.
    RunResult good = run("CAP.RAW", "GOOD.TXT");
    ASSERT_EQ(good.exit_code, 0) << good.output;
    ASSERT_NE(test_support::readFile(dir_.file(GetParam().log)).find("CAP.RAW"),
              std::string::npos);
  }

  RunResult run(const std::string& input, const std::string& output) {
    return test_support::runProgram(
        test_support::binaryPath(GetParam().binary), {},
        input + "\n" + output + "\n" + GetParam().keys, dir_.path());
  }
  Snapshot snapshot() { return faults::takeSnapshot(dir_.path()); }
  void expectNothingLost(const Snapshot& before) {
    faults::expectNothingLost(before, snapshot());
  }
  std::string logPath() { return dir_.file(GetParam().log); }

  ScopedTempDir dir_;
};

TEST_P(PromptingFaultTest, CaptureThatCannotBeOpened) {
  std::string why;
  if (!faults::makeUnreadableFile(dir_.file("LOCKED.RAW"), smallCapture(),
                                  &why)) {
    GTEST_SKIP() << why;
  }
  const Snapshot before = snapshot();
  faults::expectIoError(run("LOCKED.RAW", "OUT.TXT"), EACCES, "LOCKED.RAW");
  expectNothingLost(before);
}

TEST_P(PromptingFaultTest, CaptureWhoseReadFails) {
  // Reading a process's memory at address 0 fails with EIO.
  ASSERT_TRUE(test_support::fileExists("/proc/self/mem"));
  ASSERT_EQ(symlink("/proc/self/mem", dir_.file("BAD.RAW").c_str()), 0);
  const Snapshot before = snapshot();
  faults::expectIoError(run("BAD.RAW", "OUT.TXT"), EIO, "BAD.RAW");
  expectNothingLost(before);
}

TEST_P(PromptingFaultTest, CaptureFoundAtThePromptButNotByItsTypedName) {
  // A wildcard finds CAP.RAW at the prompt; the capture is then opened by
  // the name as typed, which names no file.
  const Snapshot before = snapshot();
  faults::expectIoError(run("C*.RAW", "OUT.TXT"), ENOENT, "C*.RAW");
  expectNothingLost(before);
}

TEST_P(PromptingFaultTest, OutputInAReadOnlyDirectory) {
  std::string why;
  if (!faults::makeReadOnlyDirectory(dir_.file("RO"), true, &why))
    GTEST_SKIP() << why;
  const Snapshot before = snapshot();
  faults::expectIoError(run("CAP.RAW", "RO/OUT.TXT"), EACCES, "RO/OUT.TXT");
  expectNothingLost(before);
}

TEST_P(PromptingFaultTest, OutputNamedLikeADirectory) {
  // The prompt sees ordinary files only; creating the table then meets the
  // directory, letter case aside.
  ASSERT_EQ(mkdir(dir_.file("out.txt").c_str(), 0755), 0);
  const Snapshot before = snapshot();
  faults::expectIoError(run("CAP.RAW", "OUT.TXT"), EEXIST, "OUT.TXT");
  expectNothingLost(before);
}

TEST_P(PromptingFaultTest, OutputOnAFullDevice) {
  test_support::writeFile(dir_.file("BIG.RAW"), bigCapture());
  ASSERT_EQ(run("BIG.RAW", "WHOLE.TXT").exit_code, 0);
  ASSERT_GT(test_support::readFile(dir_.file("WHOLE.TXT")).size(),
            kFileSizeLimit)
      << "the table must outgrow the limit";
  const Snapshot before = snapshot();
  RunResult result;
  {
    faults::FileSizeLimit limit(kFileSizeLimit);
    result = run("BIG.RAW", "OUT.TXT");
  }
  faults::expectIoError(result, EFBIG, "OUT.TXT");
  expectNothingLost(before);
}

TEST_P(PromptingFaultTest, LogThatCannotBeWritten) {
  std::string why;
  if (!faults::makeUnwritableFile(logPath(), test_support::readFile(logPath()),
                                  &why)) {
    GTEST_SKIP() << why;
  }
  const Snapshot before = snapshot();
  faults::expectIoError(run("CAP.RAW", "OUT.TXT"), EACCES, GetParam().log);
  expectNothingLost(before);
}

TEST_P(PromptingFaultTest, LogOnAFullDevice) {
  // Earlier rows fill the log up to the limit; this run's table is small.
  std::string log = test_support::readFile(logPath());
  const std::string row = log.substr(log.find("CAP.RAW"));
  while (log.size() <= kFileSizeLimit) log += row;
  test_support::writeFile(logPath(), log);
  const Snapshot before = snapshot();
  RunResult result;
  {
    faults::FileSizeLimit limit(kFileSizeLimit);
    result = run("CAP.RAW", "OUT.TXT");
  }
  faults::expectIoError(result, EFBIG, GetParam().log);
  expectNothingLost(before);
}

TEST_P(PromptingFaultTest, LogNamedLikeADirectory) {
  ASSERT_EQ(unlink(logPath().c_str()), 0);
  ASSERT_EQ(mkdir(logPath().c_str(), 0755), 0);
  const Snapshot before = snapshot();
  faults::expectIoError(run("CAP.RAW", "OUT.TXT"), EEXIST, GetParam().log);
  expectNothingLost(before);
}

INSTANTIATE_TEST_SUITE_P(Programs, PromptingFaultTest,
                         ::testing::Values(faults::kFlagdump, faults::kOrbtab,
                                           faults::kValtab),
                         faults::programTestName);

}  // namespace
