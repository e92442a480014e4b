// The programs at the limits of the machine and of their inputs: files that
// are no regular files, a file size limit that a log row meets half-way,
// endless typed lines, huge coefficient files and too little memory. No
// run waits for ever or aborts, a log only ever holds whole rows, and what
// was there before is not lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>

#include "tests/faults/fault_support.h"
#include "tests/support/test_dirs.h"
#include "tools/capture_builder.h"

namespace {

using faults::Program;
using faults::Snapshot;
using test_support::readFile;
using test_support::RunResult;
using test_support::ScopedTempDir;

constexpr char kNoCoefficients[] =
    "Could not find the file with the decoding equation coeficients!\n\n"
    "\aProgram Aborted!\n";

// The last line of a log or table, with its CR LF.
std::string lastLine(const std::string& text) {
  return text.substr(text.rfind('\n', text.size() - 2) + 1);
}

// A FIFO that no program ever writes to stands in the place of one of the
// coefficient files: it is passed over as not usable, never waited on.
struct FifoCase {
  const char* what;
  const char* fifo;
  bool table_written;  // PACCOEF is there to be used instead
};

void PrintTo(const FifoCase& c, std::ostream* os) { *os << c.what; }

class FifoCoefficientTest
    : public ::testing::TestWithParam<std::tuple<Program, FifoCase>> {
 protected:
  const Program& program() const { return std::get<0>(GetParam()); }
  const FifoCase& fifoCase() const { return std::get<1>(GetParam()); }
  ScopedTempDir dir_;
};

TEST_P(FifoCoefficientTest, IsPassedOver) {
  faults::prepareCapture(program(), dir_.path());
  ASSERT_EQ(faults::runProgram(program(), dir_.path(), "GOOD.TXT").exit_code,
            0);
  ::unlink(dir_.file(fifoCase().fifo).c_str());
  ASSERT_EQ(mkfifo(dir_.file(fifoCase().fifo).c_str(), 0644), 0);
  const Snapshot before = faults::takeSnapshot(dir_.path());
  const std::string log = readFile(dir_.file(program().log));

  const RunResult result = faults::runProgram(program(), dir_.path());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  if (fifoCase().table_written) {
    EXPECT_EQ(readFile(dir_.file("OUT.TXT")), readFile(dir_.file("GOOD.TXT")));
    EXPECT_EQ(readFile(dir_.file(program().log)), log + lastLine(log));
  } else {
    EXPECT_NE(result.output.find(kNoCoefficients), std::string::npos)
        << result.output;
    EXPECT_EQ(readFile(dir_.file("OUT.TXT")), "");
    EXPECT_EQ(readFile(dir_.file(program().log)), log);
  }
  faults::expectNothingLost(before, faults::takeSnapshot(dir_.path()),
                            {program().log});
}

INSTANTIATE_TEST_SUITE_P(
    Programs, FifoCoefficientTest,
    ::testing::Combine(
        ::testing::Values(faults::kOrbtab, faults::kValtab),
        ::testing::Values(FifoCase{"NamedLikeTheSatellite", "PACSAT", true},
                          FifoCase{"TheTablesFile", "PACCOEF", false})),
    [](const auto& param_info) {
      return std::string(std::get<0>(param_info.param).binary) +
             std::get<1>(param_info.param).what;
    });

class LogLimitTest : public ::testing::TestWithParam<Program> {
 protected:
  // The `run`-th run, its capture put in place first.
  RunResult run(int run, const std::string& table) {
    faults::prepareCapture(GetParam(), dir_.path(), run);
    return faults::runProgram(GetParam(), dir_.path(), table);
  }
  // The same with its capture already in place, under a file size limit.
  RunResult runWithLimit(rlim_t bytes, const std::string& table) {
    faults::FileSizeLimit limit(bytes);
    return faults::runProgram(GetParam(), dir_.path(), table);
  }
  std::string log() { return readFile(dir_.file(GetParam().log)); }
  ScopedTempDir dir_;
};

TEST_P(LogLimitTest, ARowThatMeetsTheLimitHalfWayIsTakenBack) {
  ASSERT_EQ(run(0, "OUT0.TXT").exit_code, 0);
  // Earlier rows fill the log so that the limit falls inside the next row;
  // the tables are smaller than that.
  std::string rows = log();
  const std::string row = lastLine(rows);
  while (rows.size() < 16384) rows += row;
  test_support::writeFile(dir_.file(GetParam().log), rows);
  faults::prepareCapture(GetParam(), dir_.path(), 1);
  const Snapshot before = faults::takeSnapshot(dir_.path());

  faults::expectIoError(runWithLimit(rows.size() + row.size() / 2, "O1.TXT"),
                        EFBIG, GetParam().log);
  // Not a byte of the row stays.
  faults::expectNothingLost(before, faults::takeSnapshot(dir_.path()), {},
                            faults::renamedBy(GetParam(), 1));
  EXPECT_EQ(log(), rows);

  // The next run's row stands whole on a line of its own.
  ASSERT_EQ(run(2, "O2.TXT").exit_code, 0);
  const std::string after = log();
  ASSERT_EQ(after.substr(0, rows.size()), rows);
  const std::string added = after.substr(rows.size());
  EXPECT_EQ(added.size(), row.size()) << added;
  EXPECT_EQ(added.find('\r'), added.size() - 2) << added;
}

TEST_P(LogLimitTest, ANewLogWhoseHeaderDoesNotFitIsNotMade) {
  faults::prepareCapture(GetParam(), dir_.path());
  const Snapshot before = faults::takeSnapshot(dir_.path());
  faults::expectIoError(runWithLimit(100, "OUT.TXT"), EFBIG, GetParam().log);
  faults::expectNothingLost(before, faults::takeSnapshot(dir_.path()));
  EXPECT_FALSE(test_support::fileExists(dir_.file(GetParam().log)));

  ASSERT_EQ(run(1, "O1.TXT").exit_code, 0);
  const std::string made = log();
  EXPECT_EQ(made.find("Telemetry File Processing Error Log\r\n"), 0u) << made;
  EXPECT_EQ(made.rfind("Telemetry"), 0u) << made;
}

// The log's name is a link that cannot be followed: the log is neither
// made there nor through it, and the line says what the name is.
TEST_P(LogLimitTest, ALogNameThatIsABrokenLinkIsNamedAsSuch) {
  const struct {
    const char* target;
    const char* more;  // links the target leads to
    std::string said;
  } kCases[] = {
      {"NOWHERE.LOG", nullptr, "NOWHERE.LOG, which does not exist"},
      {"GONE/X.LOG", nullptr, "GONE/X.LOG, which does not exist"},
      {"LOOP.LOG", "LOOP.LOG",
       std::string("LOOP.LOG, which cannot be followed (") +
           std::strerror(ELOOP) + ")"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.target);
    ScopedTempDir dir;
    faults::prepareCapture(GetParam(), dir.path());
    ASSERT_EQ(symlink(c.target, dir.file(GetParam().log).c_str()), 0);
    if (c.more != nullptr) {
      ASSERT_EQ(symlink(GetParam().log, dir.file(c.more).c_str()), 0);
    }
    const Snapshot before = faults::takeSnapshot(dir.path());
    faults::expectIoError(
        faults::runProgram(GetParam(), dir.path()), EEXIST,
        std::string(GetParam().log) + " is a link to " + c.said);
    faults::expectNothingLost(before, faults::takeSnapshot(dir.path()));
    if (c.more == nullptr) {
      EXPECT_FALSE(test_support::fileExists(dir.file(c.target)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, LogLimitTest,
                         ::testing::Values(faults::kFlagdump, faults::kOrbtab,
                                           faults::kValtab, faults::kOrbsift,
                                           faults::kRetitle),
                         faults::programTestName);

class PromptLimitTest : public ::testing::TestWithParam<Program> {
 protected:
  // The program reads `first_line` (made by a shell command), a line end
  // and Q. The bytes come through a shell, so that this process holds none
  // of them when the program starts.
  RunResult run(const std::string& first_line) {
    return test_support::runProgram(
        "/bin/sh",
        {"-c", "{ " + first_line + "; printf '\\nQ\\n'; } | exec \"$0\"",
         test_support::binaryPath(GetParam().binary)},
        "", dir_.path());
  }
  ScopedTempDir dir_;
};

TEST_P(PromptLimitTest, AnEndlessLineIsNotStored) {
  const RunResult short_line = run("printf NONE");
  ASSERT_EQ(short_line.exit_code, 0) << short_line.output;
  const Snapshot before = faults::takeSnapshot(dir_.path());
  // 32 MB of /dev/zero where a name is asked for.
  const RunResult result = run("head -c 33554432 /dev/zero");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(lastLine(result.output), "\aUser ABORT!\n");
  EXPECT_LT(result.peak_memory_kb, short_line.peak_memory_kb + 8192);
  faults::expectNothingLost(before, faults::takeSnapshot(dir_.path()));
}

INSTANTIATE_TEST_SUITE_P(Programs, PromptLimitTest,
                         ::testing::Values(faults::kFlagdump, faults::kOrbtab,
                                           faults::kValtab),
                         faults::programTestName);

class CoefficientLimitTest : public ::testing::TestWithParam<Program> {
 protected:
  ScopedTempDir dir_;
};

TEST_P(CoefficientLimitTest, AHugeFileIsReadOnlyAsFarAsItsTable) {
  faults::prepareCapture(GetParam(), dir_.path());
  // All the lines a table holds, then 5 GB more (a hole: no disk used).
  std::string lines = readFile(dir_.file("PACCOEF"));
  ASSERT_EQ(lines.back(), '\n');
  for (int k = 24; k < 101; ++k) {
    lines += "CH " + std::to_string(k) + std::string(18, ' ') + "1.5\r\n";
  }
  test_support::writeFile(dir_.file("PACCOEF"), lines);
  const RunResult good =
      faults::runProgram(GetParam(), dir_.path(), "GOOD.TXT");
  ASSERT_EQ(good.exit_code, 0) << good.output;
  if (::truncate(dir_.file("PACCOEF").c_str(), 5LL << 30) != 0) {
    GTEST_SKIP() << "no file of 5 GB here: " << std::strerror(errno);
  }
  const std::string log = readFile(dir_.file(GetParam().log));

  const RunResult result = faults::runProgram(GetParam(), dir_.path());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(readFile(dir_.file("OUT.TXT")), readFile(dir_.file("GOOD.TXT")));
  EXPECT_EQ(readFile(dir_.file(GetParam().log)), log + lastLine(log));
  EXPECT_LT(result.peak_memory_kb, good.peak_memory_kb + 8192);
}

INSTANTIATE_TEST_SUITE_P(Programs, CoefficientLimitTest,
                         ::testing::Values(faults::kOrbtab, faults::kValtab),
                         faults::programTestName);

TEST(OrbtabMemoryTest, ARecordTableThatCannotGrowEndsTheRun) {
  if (faults::underSanitizer()) {
    GTEST_SKIP() << "the sanitizers need more address space than the limit";
  }
  ScopedTempDir dir;
  faults::prepareCapture(faults::kOrbtab, dir.path());
  capture_builder::WodOptions options;
  options.records = 3000000;  // 27 MB of records at 9 bytes each
  options.channels = 1;
  test_support::writeFile(dir.file("BIG.RAW"),
                          capture_builder::wodCapture(options));
  const Snapshot before = faults::takeSnapshot(dir.path());
  // 16 MB of address space: the program and its buffers fit, the records
  // do not.
  const RunResult result =
      test_support::runProgram("/bin/sh",
                               {"-c", "ulimit -v 16000 && exec \"$0\"",
                                test_support::binaryPath("orbtab")},
                               "BIG.RAW\nOUT.TXT\n", dir.path());
  faults::expectIoError(result, ENOMEM, "BIG.RAW");
  EXPECT_EQ(readFile(dir.file("OUT.TXT")), "");
  faults::expectNothingLost(before, faults::takeSnapshot(dir.path()));
}

}  // namespace
