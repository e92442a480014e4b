// Failed file operations of the two programs that scan the current
// directory, ORBSIFT and RETITLE: each run ends with its one-line I/O
// error and the error number as exit code; no capture, copy, summary or
// earlier log row is lost, and captures renamed before stay renamed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/faults/fault_support.h"
#include "tests/support/test_dirs.h"
#include "tools/capture_builder.h"

namespace {

using capture_builder::byteString;
using capture_builder::CaptureBuilder;
using capture_builder::utcSeconds;
using faults::Snapshot;
using test_support::RunResult;
using test_support::ScopedTempDir;

constexpr rlim_t kFileSizeLimit = 16384;

class ScanFaultTest : public ::testing::Test {
 protected:
  RunResult run(const char* binary) {
    return test_support::runProgram(test_support::binaryPath(binary), {}, "",
                                    dir_.path());
  }
  RunResult runWithLimit(const char* binary) {
    faults::FileSizeLimit limit(kFileSizeLimit);
    return run(binary);
  }
  Snapshot snapshot() { return faults::takeSnapshot(dir_.path()); }
  std::string file(const std::string& name) { return dir_.file(name); }
  void write(const std::string& name, const std::string& bytes) {
    test_support::writeFile(dir_.file(name), bytes);
  }
  // Rows of earlier runs, from the first that holds `row_text` on, fill
  // the log up to the file size limit.
  void fillLog(const std::string& log_name, const std::string& row_text) {
    std::string log = test_support::readFile(file(log_name));
    const size_t row = log.find(row_text);
    ASSERT_NE(row, std::string::npos);
    const std::string rows = log.substr(log.rfind('\n', row) + 1);
    while (log.size() <= kFileSizeLimit) log += rows;
    write(log_name, log);
  }

  ScopedTempDir dir_;
};

// ORBSIFT over one PACSAT capture holding WOD and one DOVE capture
// without, after a good run that made the tree, the copy, the summary and
// the log.
class OrbsiftFaultTest : public ScanFaultTest {
 public:
  static constexpr char kWodCapture[] = "04191305.16R";
  static constexpr char kCopy[] = "WOD/PACSAT/04191305.16R";
  static constexpr char kSummary[] = "WOD/PACSAT/PACSAT.SUM";

 protected:
  void SetUp() override {
    const int32_t t = utcSeconds(1992, 4, 19, 13, 5, 0);
    write(kWodCapture, CaptureBuilder()
                           .tlm("PACSAT", t, {{0, 1}})
                           .wodch("PACSAT", {0x0C, 0x1F})
                           .wod("PACSAT", {{t, byteString({1, 2})}})
                           .take());
    write("04210931.17R", CaptureBuilder().tlm("DOVE", t, {{0, 1}}).take());
    RunResult good = run("orbsift");
    ASSERT_EQ(good.exit_code, 0) << good.output;
    ASSERT_TRUE(test_support::fileExists(file(kCopy)));
    ASSERT_TRUE(test_support::fileExists(file(kSummary)));
  }
  void expectNothingLost(const Snapshot& before) {
    // The scan may log the other capture before it meets the fault.
    faults::expectNothingLost(before, snapshot(), {"ORBSIFT.LOG"});
  }
};

TEST_F(OrbsiftFaultTest, WodIsAFile) {
  std::filesystem::remove_all(file("WOD"));
  write("WOD", "a file, not the tree");
  const Snapshot before = snapshot();
  faults::expectIoError(run("orbsift"), ENOTDIR, kCopy);
  expectNothingLost(before);
}

TEST_F(OrbsiftFaultTest, CaptureThatCannotBeOpened) {
  std::string why;
  const std::string capture = test_support::readFile(file(kWodCapture));
  if (!faults::makeUnreadableFile(file(kWodCapture), capture, &why)) {
    GTEST_SKIP() << why;
  }
  const Snapshot before = snapshot();
  faults::expectIoError(run("orbsift"), EACCES, kWodCapture);
  expectNothingLost(before);
}

TEST_F(OrbsiftFaultTest, CaptureWhoseReadFails) {
  ASSERT_EQ(symlink("/proc/self/mem", file("04191306.18R").c_str()), 0);
  const Snapshot before = snapshot();
  faults::expectIoError(run("orbsift"), EIO, "04191306.18R");
  expectNothingLost(before);
}

TEST_F(OrbsiftFaultTest, CopyOnAFullDevice) {
  // The capture has grown past the limit; the copy of the good run stays.
  write(kWodCapture, capture_builder::mixedCapture(5, 100000));
  const Snapshot before = snapshot();
  faults::expectIoError(runWithLimit("orbsift"), EFBIG, kCopy);
  expectNothingLost(before);
}

TEST_F(OrbsiftFaultTest, CopyInAReadOnlyDirectory) {
  std::string why;
  if (!faults::takeWritePermission(file("WOD/PACSAT"), &why))
    GTEST_SKIP() << why;
  const Snapshot before = snapshot();
  faults::expectIoError(run("orbsift"), EACCES, kCopy);
  expectNothingLost(before);
  chmod(file("WOD/PACSAT").c_str(), 0755);  // so that the directory can go
}

TEST_F(OrbsiftFaultTest, LogThatCannotBeWritten) {
  std::string why;
  const std::string log = test_support::readFile(file("ORBSIFT.LOG"));
  if (!faults::makeUnwritableFile(file("ORBSIFT.LOG"), log, &why)) {
    GTEST_SKIP() << why;
  }
  const Snapshot before = snapshot();
  faults::expectIoError(run("orbsift"), EACCES, "ORBSIFT.LOG");
  expectNothingLost(before);
}

TEST_F(OrbsiftFaultTest, LogOnAFullDevice) {
  fillLog("ORBSIFT.LOG", ".1");
  const Snapshot before = snapshot();
  faults::expectIoError(runWithLimit("orbsift"), EFBIG, "ORBSIFT.LOG");
  expectNothingLost(before);
}

// A file of the good run gives way to a directory of its name (letter case
// aside): writing it fails.
struct NamedLikeADirectory {
  const char* what;  // for the test name
  const char* file;
  const char* directory;
  int error_number;
};

void PrintTo(const NamedLikeADirectory& c, std::ostream* os) { *os << c.what; }

class OrbsiftNamedLikeADirectoryTest
    : public OrbsiftFaultTest,
      public ::testing::WithParamInterface<NamedLikeADirectory> {};

TEST_P(OrbsiftNamedLikeADirectoryTest, EndsTheRun) {
  ASSERT_EQ(unlink(file(GetParam().file).c_str()), 0);
  ASSERT_EQ(mkdir(file(GetParam().directory).c_str(), 0755), 0);
  const Snapshot before = snapshot();
  faults::expectIoError(run("orbsift"), GetParam().error_number,
                        GetParam().file);
  expectNothingLost(before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OrbsiftNamedLikeADirectoryTest,
    ::testing::Values(NamedLikeADirectory{"copy", OrbsiftFaultTest::kCopy,
                                          OrbsiftFaultTest::kCopy, EISDIR},
                      NamedLikeADirectory{"summary", OrbsiftFaultTest::kSummary,
                                          OrbsiftFaultTest::kSummary, EISDIR},
                      NamedLikeADirectory{"log", "ORBSIFT.LOG", "orbsift.log",
                                          EEXIST}),
    [](const ::testing::TestParamInfo<NamedLikeADirectory>& param_info) {
      return std::string(param_info.param.what);
    });

// RETITLE after a good run that named one capture and logged it; NEW.RAW
// is to become 04201000.16R.
class RetitleFaultTest : public ScanFaultTest {
 protected:
  static constexpr char kNew[] = "NEW.RAW";
  static constexpr char kNewName[] = "04201000.16R";

  void SetUp() override {
    write("GOOD.RAW",
          CaptureBuilder()
              .tlm("PACSAT", utcSeconds(1992, 4, 19, 13, 5, 0), {{0, 1}})
              .take());
    RunResult good = run("retitle");
    ASSERT_EQ(good.exit_code, 0) << good.output;
    ASSERT_TRUE(test_support::fileExists(file("04191305.16R")));
    write(kNew, CaptureBuilder()
                    .tlm("PACSAT", utcSeconds(1993, 4, 20, 10, 0, 59), {{1, 2}})
                    .take());
  }
  void expectNothingLost(
      const Snapshot& before,
      const std::map<std::string, std::string>& renamed = {}) {
    faults::expectNothingLost(before, snapshot(), {}, renamed);
  }
};

TEST_F(RetitleFaultTest, TargetExistsInAnotherLetterCase) {
  write("04201000.16r", "an earlier file of the name");
  const Snapshot before = snapshot();
  faults::expectIoError(run("retitle"), EEXIST, kNewName);
  expectNothingLost(before);
}

TEST_F(RetitleFaultTest, CaptureThatCannotBeOpened) {
  std::string why;
  if (!faults::makeUnreadableFile(file("LOCKED.RAW"), "", &why))
    GTEST_SKIP() << why;
  ASSERT_EQ(unlink(file(kNew).c_str()), 0);
  const Snapshot before = snapshot();
  faults::expectIoError(run("retitle"), EACCES, "LOCKED.RAW");
  expectNothingLost(before);
}

TEST_F(RetitleFaultTest, CaptureWhoseReadFails) {
  ASSERT_EQ(unlink(file(kNew).c_str()), 0);
  ASSERT_EQ(symlink("/proc/self/mem", file("BAD.RAW").c_str()), 0);
  const Snapshot before = snapshot();
  faults::expectIoError(run("retitle"), EIO, "BAD.RAW");
  expectNothingLost(before);
}

TEST_F(RetitleFaultTest, RenameInAReadOnlyDirectory) {
  std::string why;
  if (!faults::takeWritePermission(dir_.path(), &why)) GTEST_SKIP() << why;
  const Snapshot before = snapshot();
  faults::expectIoError(run("retitle"), EACCES, kNew);
  expectNothingLost(before);
}

TEST_F(RetitleFaultTest, LogThatCannotBeWritten) {
  std::string why;
  const std::string log = test_support::readFile(file("RETITLE.LOG"));
  if (!faults::makeUnwritableFile(file("RETITLE.LOG"), log, &why))
    GTEST_SKIP() << why;
  const Snapshot before = snapshot();
  // The rename came first and stands.
  faults::expectIoError(run("retitle"), EACCES, "RETITLE.LOG");
  expectNothingLost(before, {{kNew, kNewName}});
}

TEST_F(RetitleFaultTest, LogOnAFullDevice) {
  fillLog("RETITLE.LOG", "GOOD.RAW");
  const Snapshot before = snapshot();
  faults::expectIoError(runWithLimit("retitle"), EFBIG, "RETITLE.LOG");
  expectNothingLost(before, {{kNew, kNewName}});
}

TEST_F(RetitleFaultTest, LogNamedLikeADirectory) {
  ASSERT_EQ(unlink(file("RETITLE.LOG").c_str()), 0);
  ASSERT_EQ(mkdir(file("RETITLE.LOG").c_str(), 0755), 0);
  const Snapshot before = snapshot();
  faults::expectIoError(run("retitle"), EEXIST, "RETITLE.LOG");
  expectNothingLost(before);
}

// ORBSIFT over ten PACSAT captures and one more whose WODCH frame names a
// satellite that has no directory in WOD: that one is reported, logged and
// passed over; the batch goes on and is summed up as without it.
class NoWodDirectoryTest : public ScanFaultTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(NoWodDirectoryTest, TheCaptureIsPassedOver) {
  const int32_t t = utcSeconds(1992, 4, 19, 13, 0, 0);
  std::vector<std::string> lines;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "0419130" + std::to_string(i) + ".16R";
    write(name, CaptureBuilder()
                    .tlm("PACSAT", t + 60 * i, {{0, 1}})
                    .wodch("PACSAT", {1})
                    .take());
    lines.push_back(name + "     01  ");
  }
  write("04211200.17R", CaptureBuilder().wodch(GetParam(), {2}).take());
  const Snapshot before = snapshot();

  const RunResult result = run("orbsift");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find(std::string("\nFile: 04211200.17R - No WOD "
                                           "directory for ") +
                               GetParam() + "\n"),
            std::string::npos)
      << result.output;
  const Snapshot after = snapshot();
  faults::expectNothingLost(before, after);
  // Eleven rows, the copies and summary of the ten, nothing more.
  const std::string log = test_support::readFile(file("ORBSIFT.LOG"));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 7 + 11) << log;
  const std::string summary =
      test_support::readFile(file("WOD/PACSAT/PACSAT.SUM"));
  for (const std::string& line : lines) {
    EXPECT_NE(summary.find(line + "\r\n"), std::string::npos) << line;
    EXPECT_TRUE(
        test_support::fileExists(file("WOD/PACSAT/" + line.substr(0, 12))));
  }
  EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 10 + 3);
  EXPECT_EQ(after.size(), before.size() + 1 + 4 + 11);
}

INSTANTIATE_TEST_SUITE_P(Satellites, NoWodDirectoryTest,
                         ::testing::Values("DOVE", "PACSA", "..", "PAC/SA"),
                         [](const auto& param_info) {
                           return "Case" + std::to_string(param_info.index);
                         });

// A capture named like a summary file (letter case aside) is never copied
// into the tree, where it would take the summary's place.
class SummaryNamedCaptureTest
    : public OrbsiftFaultTest,
      public ::testing::WithParamInterface<const char*> {};

TEST_P(SummaryNamedCaptureTest, IsNotCopied) {
  write(GetParam(), CaptureBuilder().wodch("PACSAT", {0x0C}).take());
  const Snapshot before = snapshot();
  const RunResult result = test_support::runProgram(
      test_support::binaryPath("orbsift"), {"SUM"}, "", dir_.path());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(result.output.find(std::string("\nFile: ") + GetParam() +
                               " - Named like a summary file, not copied\n"),
            std::string::npos)
      << result.output;
  const Snapshot after = snapshot();
  faults::expectNothingLost(before, after, {"ORBSIFT.LOG"});
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(test_support::readFile(file("ORBSIFT.LOG")),
            before.at("ORBSIFT.LOG").bytes + GetParam() +
                "        0        0        0\r\n");
}

INSTANTIATE_TEST_SUITE_P(Names, SummaryNamedCaptureTest,
                         ::testing::Values("PACSAT.SUM", "lusat.sum",
                                           "Weber.Sum"),
                         [](const auto& param_info) {
                           return "Case" + std::to_string(param_info.index);
                         });

// RETITLE and ORBSIFT read each directory once, however many captures it
// holds: the count of directory reads (getdents64, traced by strace) does
// not grow with the captures.
class DirectoryReadsTest : public ScanFaultTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(DirectoryReadsTest, DoNotGrowWithTheCaptures) {
  ScopedTempDir trace_dir;
  const std::string trace = trace_dir.file("trace");
  for (int i = 0; i < 300; ++i) {
    write("C" + std::to_string(i) + ".16R",
          CaptureBuilder()
              .tlm("PACSAT", utcSeconds(1992, 5, 1 + i / 24, i % 24, 0, 0), {})
              .wodch("PACSAT", {1})
              .take());
  }
  const RunResult result = test_support::runProgram(
      "/bin/sh",
      {"-c",
       // LeakSanitizer cannot work under ptrace.
       "command -v strace >/dev/null || exit 200; "
       "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
       "exec strace -qq -e trace=getdents64 -o \"$0\" \"$1\" 16R",
       trace, test_support::binaryPath(GetParam())},
      "", dir_.path());
  if (result.exit_code == 200 || !test_support::fileExists(trace)) {
    GTEST_SKIP() << "no strace here: " << result.output;
  }
  ASSERT_EQ(result.exit_code, 0) << result.output;
  const std::string calls = test_support::readFile(trace);
  EXPECT_LT(std::count(calls.begin(), calls.end(), '\n'), 30) << calls;
}

INSTANTIATE_TEST_SUITE_P(Programs, DirectoryReadsTest,
                         ::testing::Values("retitle", "orbsift"),
                         [](const auto& param_info) {
                           return std::string(param_info.param);
                         });

}  // namespace
