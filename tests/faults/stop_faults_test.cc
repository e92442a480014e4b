// Runs that are stopped, or lose their reader, before they are done: a
// signal, the end of input in a menu, a standard output that nobody reads
// any more, and many first runs at once. A stopped run removes the table
// and scratch copy it had not finished and touches nothing else; a run
// whose output has gone finishes its files as any other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "core/capture/byte_source.h"
#include "core/capture/capture_stream.h"
#include "core/capture/frame_header.h"
#include "core/console/console.h"
#include "core/files/unfinished_files.h"
#include "core/process/process_guard.h"
#include "sift/wod_filing.h"
#include "tests/faults/fault_support.h"
#include "tests/support/test_dirs.h"
#include "tools/capture_builder.h"

namespace {

using capture_builder::CaptureBuilder;
using faults::Program;
using faults::Snapshot;
using test_support::BackgroundRun;
using test_support::readFile;
using test_support::RunResult;
using test_support::ScopedTempDir;

const Program kAllPrograms[] = {faults::kFlagdump, faults::kOrbtab,
                                faults::kValtab, faults::kOrbsift,
                                faults::kRetitle};
const Program kTablePrograms[] = {faults::kFlagdump, faults::kOrbtab,
                                  faults::kValtab};

// A SIGQUIT must leave no core file to tell apart from the run's files.
void noCoreFiles() {
  const rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

std::string signalName(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "Sigint";
    case SIGTERM:
      return "Sigterm";
    case SIGHUP:
      return "Sighup";
    case SIGQUIT:
      return "Sigquit";
  }
  return std::to_string(signal_number);
}

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The capture of the table programs, behind 2000 frames whose damage the
// first walk shows: more than a pipe holds, so that a run whose output is
// not read waits there with its table created and unfinished.
std::string captureBehindDamage() {
  CaptureBuilder capture;
  for (int i = 0; i < 2000; ++i) capture.illegalCallSign("TLM", "PACSAT", "x");
  return capture.take() + faults::smallCapture();
}

class TableSignalTest
    : public ::testing::TestWithParam<std::tuple<Program, int>> {
 protected:
  const Program& program() const { return std::get<0>(GetParam()); }
  int signalNumber() const { return std::get<1>(GetParam()); }
  ScopedTempDir dir_;
};

TEST_P(TableSignalTest, RemovesTheTableTheRunMade) {
  noCoreFiles();
  faults::prepareCapture(program(), dir_.path());
  ASSERT_EQ(faults::runProgram(program(), dir_.path(), "GOOD.TXT").exit_code,
            0);
  test_support::writeFile(dir_.file(program().capture), captureBehindDamage());
  const Snapshot before = faults::takeSnapshot(dir_.path());

  BackgroundRun run(test_support::binaryPath(program().binary), {},
                    faults::answers(program(), "OUT.TXT"), dir_.path());
  ASSERT_TRUE(run.waitUntil(
      [&] { return test_support::fileExists(dir_.file("OUT.TXT")); }));
  run.signal(signalNumber());
  const RunResult result = run.finish();
  EXPECT_EQ(result.exit_code, 128 + signalNumber());
  EXPECT_FALSE(test_support::fileExists(dir_.file("OUT.TXT")));
  faults::expectNothingLost(before, faults::takeSnapshot(dir_.path()));
  EXPECT_EQ(faults::takeSnapshot(dir_.path()).size(), before.size());
}

INSTANTIATE_TEST_SUITE_P(ProgramsAndSignals, TableSignalTest,
                         ::testing::Combine(::testing::ValuesIn(kTablePrograms),
                                            ::testing::ValuesIn(kStopSignals)),
                         [](const auto& param_info) {
                           return std::string(
                                      std::get<0>(param_info.param).binary) +
                                  signalName(std::get<1>(param_info.param));
                         });

TEST(MenuInputEndTest, RemovesTheTableTheRunMade) {
  const struct {
    const char* what;
    const char* keys;
  } kCases[] = {
      {"in the options menu", ""},
      {"in the channel menu", "2"},
      {"after a key of the channel menu", "2\0P"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    faults::prepareCapture(faults::kValtab, dir.path());
    ASSERT_EQ(
        faults::runProgram(faults::kValtab, dir.path(), "GOOD.TXT").exit_code,
        0);
    const Snapshot before = faults::takeSnapshot(dir.path());
    const RunResult result = test_support::runProgram(
        test_support::binaryPath("valtab"), {},
        std::string("CAP.RAW\nOUT.TXT\n") + c.keys, dir.path());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(
        result.output.find("\nInput ended: no more keys or lines to read.\n"),
        std::string::npos)
        << result.output;
    EXPECT_FALSE(test_support::fileExists(dir.file("OUT.TXT")));
    const Snapshot after = faults::takeSnapshot(dir.path());
    faults::expectNothingLost(before, after);
    EXPECT_EQ(after.size(), before.size());
  }
}

// A capture source whose first read after a rewind (the copy's first
// block) brings a signal.
class SignalledSource : public core::ByteSource {
 public:
  SignalledSource(std::string bytes, int signal_number)
      : memory_(std::move(bytes)), signal_number_(signal_number) {}
  size_t read(uint8_t* into, size_t size, core::Status* error) override {
    if (rewound_) raise(signal_number_);
    return memory_.read(into, size, error);
  }
  core::Status rewind() override {
    rewound_ = true;
    return memory_.rewind();
  }
  core::Status close() override { return memory_.close(); }

 private:
  core::MemorySource memory_;
  int signal_number_;
  bool rewound_ = false;
};

class CopySignalTest : public ::testing::TestWithParam<int> {};

// ORBSIFT's copy of a capture, stopped by a signal while its scratch copy
// stands in WOD/PACSAT: the program ends by the signal and the scratch copy
// is gone. The filing runs in a child of this process, on the console and
// the process guard of a running program.
TEST_P(CopySignalTest, RemovesTheScratchCopy) {
  noCoreFiles();
  ScopedTempDir dir;
  const std::string capture = CaptureBuilder().wodch("PACSAT", {1}).take();
  ASSERT_EQ(mkdir(dir.file("WOD").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("WOD/PACSAT").c_str(), 0755), 0);
  test_support::writeFile(dir.file("WOD/PACSAT/04191305.16R"), "earlier");
  const Snapshot before = faults::takeSnapshot(dir.path());

  const pid_t child = fork();
  if (child == 0) {
    test_support::useDefaultSignals();
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    if (chdir(dir.path().c_str()) != 0) _exit(2);
    core::process::addCleanupHook(core::removeUnfinishedFiles);
    std::unique_ptr<core::Console> console = core::makeSystemConsole();
    core::CaptureStream stream(core::kShortHeaderCapacity);
    stream.open(std::make_unique<SignalledSource>(capture, GetParam()));
    wod::WodChannelList list;
    sift::WodTree tree;
    sift::WodSummaries summaries;
    sift::Filing filing;
    sift::fileCapture(stream, "04191305.16R", "PACSAT", list, tree, summaries,
                      &filing);
    _exit(3);  // the signal did not end it
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), GetParam());
  const Snapshot after = faults::takeSnapshot(dir.path());
  faults::expectNothingLost(before, after);
  EXPECT_EQ(after.size(), before.size());
}

INSTANTIATE_TEST_SUITE_P(Signals, CopySignalTest,
                         ::testing::ValuesIn(kStopSignals),
                         [](const auto& param_info) {
                           return signalName(param_info.param);
                         });

// What each program works on when nobody reads its output: ORBSIFT and
// RETITLE get enough captures to say more than their output buffer holds.
void prepareMany(const Program& program, const std::string& dir) {
  faults::prepareCapture(program, dir);
  if (program.asks()) return;
  for (int i = 0; i < 400; ++i) {
    const int32_t t =
        capture_builder::utcSeconds(1992, 5, 1 + i / 24, i % 24, 0, 0);
    char name[16];
    std::snprintf(name, sizeof name, "C%03d.%s", i,
                  program.capture + std::string(program.capture).find('.') + 1);
    test_support::writeFile(
        dir + "/" + name,
        CaptureBuilder().tlm("PACSAT", t, {}).wodch("PACSAT", {i}).take());
  }
}

class ClosedOutputTest : public ::testing::TestWithParam<Program> {};

TEST_P(ClosedOutputTest, TheRunIsFinishedAsWhenItsOutputIsRead) {
  ScopedTempDir read_dir, closed_dir;
  prepareMany(GetParam(), read_dir.path());
  prepareMany(GetParam(), closed_dir.path());
  ASSERT_EQ(faults::runProgram(GetParam(), read_dir.path()).exit_code, 0);

  BackgroundRun run(test_support::binaryPath(GetParam().binary), {},
                    faults::answers(GetParam(), "OUT.TXT"), closed_dir.path());
  run.closeOutput();
  run.closeInput();
  EXPECT_EQ(run.finish().exit_code, 0);
  const Snapshot read = faults::takeSnapshot(read_dir.path());
  const Snapshot closed = faults::takeSnapshot(closed_dir.path());
  faults::expectNothingLost(read, closed);
  EXPECT_EQ(closed.size(), read.size());
}

INSTANTIATE_TEST_SUITE_P(Programs, ClosedOutputTest,
                         ::testing::ValuesIn(kAllPrograms),
                         faults::programTestName);

// Runs started at once in a directory without their log: one makes it with
// its header, the others find it; every run adds its whole row.
struct ParallelCase {
  Program program;
  int runs;
};

void PrintTo(const ParallelCase& c, std::ostream* os) {
  *os << c.runs << " " << c.program.binary;
}

class ParallelFirstRunTest : public ::testing::TestWithParam<ParallelCase> {};

TEST_P(ParallelFirstRunTest, OneHeaderAndEveryRow) {
  const Program& program = GetParam().program;
  ScopedTempDir reference;
  faults::prepareCapture(program, reference.path());
  ASSERT_EQ(faults::runProgram(program, reference.path()).exit_code, 0);
  const std::string one_run = readFile(reference.file(program.log));
  const size_t row_start = one_run.rfind('\n', one_run.size() - 3) + 1;
  std::string expected = one_run;
  for (int i = 1; i < GetParam().runs; ++i) {
    expected += one_run.substr(row_start);
  }

  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScopedTempDir dir;
    faults::prepareCapture(program, dir.path());
    std::vector<std::unique_ptr<BackgroundRun>> runs;
    for (int i = 0; i < GetParam().runs; ++i) {
      runs.push_back(std::make_unique<BackgroundRun>(
          test_support::binaryPath(program.binary), std::vector<std::string>{},
          faults::answers(program, "T" + std::to_string(i) + ".TXT"),
          dir.path()));
    }
    for (auto& run : runs) {
      const RunResult result = run->finish();
      EXPECT_EQ(result.exit_code, 0) << result.output;
    }
    EXPECT_EQ(readFile(dir.file(program.log)), expected);
    faults::expectNothingLost({}, faults::takeSnapshot(dir.path()));
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ParallelFirstRunTest,
                         ::testing::Values(ParallelCase{faults::kFlagdump, 20},
                                           ParallelCase{faults::kOrbsift, 3}),
                         [](const auto& param_info) {
                           return std::string(param_info.param.program.binary);
                         });

}  // namespace
