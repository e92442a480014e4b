// Captures that grow while a program reads them, as one that a recorder is
// still writing: every walk and copy reads a capture only as far as it
// reached when it was opened, so each program's files are those of the
// capture as it was then.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/capture/capture_stream.h"
#include "core/capture/frame_header.h"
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
using test_support::ScopedWorkingDir;

// Zeros behind the frames, a hole in the file: long enough a walk that the
// test stops the program while it is reading.
constexpr off_t kHole = off_t{64} << 20;

// RETITLE's first TLM frame is to come only in what is added.
std::string framesOf(const Program& program) {
  if (std::string_view(program.binary) == faults::kRetitle.binary) {
    return CaptureBuilder()
        .status("PACSAT", 0, capture_builder::byteString({0x01}))
        .take();
  }
  return faults::smallCapture();
}

// What the capture gains: frames of every kind, a few minutes later.
std::string added() { return faults::smallCapture(9); }

void prepare(const Program& program, const std::string& dir) {
  faults::prepareCapture(program, dir);
  const std::string path = dir + "/" + program.capture;
  const std::string frames = framesOf(program);
  test_support::writeFile(path, frames);
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(frames.size()) + kHole),
            0);
}

void append(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// Whether process `pid` has a file named `name` open.
bool hasOpen(pid_t pid, const std::string& name) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(fds.c_str()), closedir);
  if (dir == nullptr) return false;
  const std::string tail = "/" + name;
  while (dirent* entry = readdir(dir.get())) {
    char target[4096];
    const ssize_t n =
        readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target);
    if (n > static_cast<ssize_t>(tail.size()) &&
        std::string(target, static_cast<size_t>(n)).ends_with(tail)) {
      return true;
    }
  }
  return false;
}

// The big files are compared by size; the snapshots leave them out.
void expectSizeAndDrop(const std::string& path, off_t size) {
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
  EXPECT_EQ(st.st_size, size) << path;
  unlink(path.c_str());
}

std::string readWhole(core::CaptureStream& stream) {
  std::string read;
  while (stream.refill()) {
    read.append(reinterpret_cast<const char*>(stream.blockData()),
                stream.blockSize());
  }
  return read;
}

class GrowingCaptureTest : public ::testing::TestWithParam<Program> {
 protected:
  const Program& program() const { return GetParam(); }
  ScopedTempDir reference_;
};

// The program is stopped once it has the capture open, the capture grows,
// and the program goes on: it writes what it writes for the capture as it
// was.
TEST_P(GrowingCaptureTest, ReadsItAsFarAsItReachedWhenOpened) {
  prepare(program(), reference_.path());
  const RunResult expected = faults::runProgram(program(), reference_.path());
  ASSERT_EQ(expected.exit_code, 0) << expected.output;

  // A run that ends before it is seen with its capture open (a busy
  // machine) is started again in a fresh directory.
  std::unique_ptr<ScopedTempDir> dir;
  RunResult result;
  bool caught = false;
  for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
    dir = std::make_unique<ScopedTempDir>();
    prepare(program(), dir->path());
    BackgroundRun run(test_support::binaryPath(program().binary), {},
                      faults::answers(program(), "OUT.TXT"), dir->path());
    caught =
        run.waitUntil([&] { return hasOpen(run.pid(), program().capture); });
    if (caught) {
      run.signal(SIGSTOP);
      append(dir->file(program().capture), added());
      run.signal(SIGCONT);
    }
    result = run.finish();
  }
  ASSERT_TRUE(caught) << "never seen with its capture open";
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output, expected.output);

  const off_t size = static_cast<off_t>(framesOf(program()).size()) + kHole;
  expectSizeAndDrop(reference_.file(program().capture), size);
  expectSizeAndDrop(dir->file(program().capture),
                    size + static_cast<off_t>(added().size()));
  if (std::string_view(program().binary) == faults::kOrbsift.binary) {
    const std::string copy = std::string("WOD/PACSAT/") + program().capture;
    expectSizeAndDrop(reference_.file(copy), size);
    expectSizeAndDrop(dir->file(copy), size);
  }
  const Snapshot want = faults::takeSnapshot(reference_.path());
  const Snapshot got = faults::takeSnapshot(dir->path());
  faults::expectNothingLost(want, got);
  EXPECT_EQ(got.size(), want.size());
}

INSTANTIATE_TEST_SUITE_P(Programs, GrowingCaptureTest,
                         ::testing::Values(faults::kFlagdump, faults::kOrbtab,
                                           faults::kValtab, faults::kOrbsift,
                                           faults::kRetitle),
                         faults::programTestName);

// Both walks of the table programs, and the copy of ORBSIFT, of a capture
// that grows after it was opened and again between the walks: the bytes of
// the capture as it was when opened, each time.
TEST(GrowingCaptureStreamTest, EveryWalkAndTheCopyStopWhereItWasOpened) {
  ScopedWorkingDir dir;
  const std::string capture =
      CaptureBuilder().wodch("PACSAT", {1}).take() + std::string(200000, 'x');
  test_support::writeFile("04191305.16R", capture);
  ASSERT_EQ(mkdir("WOD", 0755), 0);
  ASSERT_EQ(mkdir("WOD/PACSAT", 0755), 0);

  core::CaptureStream stream(core::kShortHeaderCapacity);
  ASSERT_TRUE(stream.open("04191305.16R").ok());
  EXPECT_EQ(stream.size(), capture.size());
  for (int walk = 0; walk < 2; ++walk) {
    SCOPED_TRACE("walk " + std::to_string(walk));
    append("04191305.16R", std::string(100000, 'y'));
    const std::string read = readWhole(stream);
    EXPECT_TRUE(read == capture) << read.size() << " bytes read";
    ASSERT_TRUE(stream.rewind().ok());
  }

  append("04191305.16R", std::string(100000, 'z'));
  wod::WodChannelList list;
  sift::WodTree tree;
  sift::WodSummaries summaries;
  sift::Filing filing;
  ASSERT_TRUE(sift::fileCapture(stream, "04191305.16R", "PACSAT", list, tree,
                                summaries, &filing)
                  .ok());
  EXPECT_EQ(filing, sift::Filing::kFiled);
  EXPECT_TRUE(readFile("WOD/PACSAT/04191305.16R") == capture);
  EXPECT_TRUE(stream.close().ok());
}

// A recorder's capture that was still empty when it was opened gives
// nothing; a file whose size the system does not know (those of /proc
// report none) is read to its end.
TEST(GrowingCaptureStreamTest, EmptyWhenOpenedAndOfUnknownSize) {
  ScopedWorkingDir dir;
  test_support::writeFile("NEW.RAW", "");
  core::CaptureStream stream(core::kLongHeaderCapacity);
  ASSERT_TRUE(stream.open("NEW.RAW").ok());
  append("NEW.RAW", CaptureBuilder().wodch("PACSAT", {1}).take());
  EXPECT_EQ(readWhole(stream), "");
  ASSERT_TRUE(stream.rewind().ok());
  EXPECT_EQ(readWhole(stream), "");
  EXPECT_TRUE(stream.close().ok());

  ASSERT_TRUE(stream.open("/proc/self/status").ok());
  EXPECT_EQ(stream.size(), 0u);
  const std::string status = readWhole(stream);
  EXPECT_NE(status.find("Name:"), std::string::npos) << status;
  ASSERT_TRUE(stream.rewind().ok());
  EXPECT_EQ(readWhole(stream).substr(0, 5), "Name:");
  EXPECT_TRUE(stream.close().ok());
}

}  // namespace
