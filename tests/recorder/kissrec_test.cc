// KISSREC as a user runs it: its answers, its refusals, its signals and a
// disk that fills up.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/recorder/recorder_fixture.h"
#include "tests/support/test_dirs.h"

namespace recorder_test {
namespace {

using test_support::binaryPath;
using test_support::fileExists;
using test_support::listDir;
using test_support::readFile;
using test_support::ScopedTempDir;
using test_support::writeFile;

// Counts newlines, so a last line that lacks its newline is not counted.
int countLines(const std::string& text) {
  int lines = 0;
  for (const char c : text) lines += c == '\n';
  return lines;
}

TEST(KissrecTest, HelpAndVersionCheckTheirWrites) {
  const std::string kissrec = binaryPath("kissrec");
  ScopedTempDir dir;
  test_support::RunResult help =
      test_support::runProgram(kissrec, {"--help"}, "", dir.path());
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.output.find("Usage: kissrec [--tcp HOST:PORT"),
            std::string::npos);
  EXPECT_TRUE(help.output.ends_with("See man kissrec\n")) << help.output;
  test_support::RunResult version =
      test_support::runProgram(kissrec, {"--version"}, "", dir.path());
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_TRUE(
      version.output.starts_with("kissrec (Microsat telemetry tools) "));
  for (const char* request : {"--help", "--version"}) {
    // The function runs in the child before the program starts and puts /dev/full in place of
    // standard output. Every write there fails with ENOSPC, which is 28 on Linux, so an exit code
    // of 0 would mean that the failed write went unnoticed.
    Started full({request}, [] {
      const int device = open("/dev/full", O_WRONLY);
      dup2(device, 1);
    });
    EXPECT_EQ(full.finish(), 28) << request;
    EXPECT_EQ(full.errors(),
              "I/O error 28 (No space left on device): standard output\n");
  }
}

TEST(KissrecTest, TheManPageIsCleanForGroff) {
  if (access("/usr/bin/groff", X_OK) != 0) GTEST_SKIP() << "no groff";
  ScopedTempDir dir;
  // -ww turns on all of groff's warnings and -z suppresses the formatted page, so whatever is left
  // in the output is a complaint about the page.
  const test_support::RunResult run = test_support::runProgram(
      "/usr/bin/groff",
      {"-ww", "-z", "-man",
       std::string(TELEMETRY_SOURCE_DIR) + "/docs/man/kissrec.1"},
      "", dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "");
}

TEST(KissrecTest, RefusesAtStartWithOneLineAndItsCode) {
  ScopedTempDir dir;
  writeFile(dir.file("AFILE"), "");
  // The line is only the start of the message, since the rest may hold a path or a system text
  // that varies. The loop checks the end apart: the exit code in brackets, then the newline.
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* line;
  } cases[] = {
      {{"--tcp", "nosuch.invalid:8001"},
       68,
       "kissrec: unknown host nosuch.invalid: "},
      {{"--tcp", "localhost:65536"},
       64,
       "kissrec: port out of range (1 to 65535): 65536 [64]\n"},
      {{"--serial", dir.file("NOTTY")}, 66, "kissrec: cannot open "},
      {{"--serial", "/dev/null"},
       66,
       "kissrec: /dev/null is not a terminal [66]\n"},
      {{"--serial", "/dev/ptmx", "--baud", "12345"},
       64,
       "kissrec: no such serial rate: 12345 [64]\n"},
      {{"--dir", dir.file("NODIR")},
       2,
       "kissrec: I/O error 2 (No such file or directory): "},
      {{"--dir", dir.file("AFILE")},
       20,
       "kissrec: I/O error 20 (Not a directory): "},
  };
  // The exit code is either the errno, such as 2 for a missing directory, or a code from 64 up,
  // such as 64 for a bad port or rate.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Started run(c.args);
    EXPECT_EQ(run.finish(), c.code);
    EXPECT_TRUE(run.errors().starts_with(c.line)) << run.errors();
    EXPECT_TRUE(run.errors().ends_with(" [" + std::to_string(c.code) + "]\n"))
        << run.errors();
    EXPECT_EQ(countLines(run.errors()), 1) << run.errors();
  }
  // The refused runs have left nothing behind: neither NODIR nor NOTTY was created, and AFILE is
  // still the only entry.
  EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"AFILE"});
}

TEST(KissrecTest, RefusesADirectoryItCannotWriteTo) {
  ScopedTempDir dir;
  const std::string locked = dir.file("locked");
  // Mode 0555 lets the directory be listed and entered but not written to, so the refusal has to
  // come from a check for writing and not from one that it exists.
  mkdir(locked.c_str(), 0555);
  // The directory above must let other users pass, or nobody would fail on the way to "locked" and
  // not at "locked" itself.
  chmod(dir.path().c_str(), 0755);
  // Root may write anywhere: the run is then made as nobody.
  const bool as_root = geteuid() == 0;
  // If the change of user fails, the child leaves with 126. That differs from the expected 13
  // (EACCES), so the test fails rather than run on as root.
  Started run({"--dir", locked}, [as_root] {
    if (as_root && setuid(65534) != 0) _exit(126);
  });
  EXPECT_EQ(run.finish(), 13);
  EXPECT_TRUE(
      run.errors().starts_with("kissrec: I/O error 13 (Permission "
                               "denied): "))
      << run.errors();
}

// Each stop signal gets a fresh directory, TNC and process. Frames 0 to 19 go into the first
// capture, SIGHUP closes it, and frames 20 to 29 open a second one, which the stop signal closes.
TEST(KissrecTest, SignalsCloseTheCaptureWholeAndSighupBeginsAnother) {
  for (const int stop : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(stop);
    ScopedTempDir dir;
    FakeTnc tnc;
    Started run({"--tcp", "127.0.0.1:" + std::to_string(tnc.port()), "--dir",
                 dir.path()});
    ASSERT_TRUE(tnc.accept());
    // Holds once there is exactly one file and it has the expected size. Only sizes are compared
    // here; the contents are read after the program has ended.
    auto onlyFileHolds = [&](const std::string& bytes) {
      return waitFor([&] {
        const auto names = listDir(dir.path());
        return names.size() == 1 && sizeOf(dir.file(names[0])) == bytes.size();
      });
    };
    ASSERT_TRUE(tnc.send(frames(0, 20)));
    // All 20 frames must be on disk before SIGHUP is sent, or the late ones would land in the
    // second capture.
    ASSERT_TRUE(onlyFileHolds(frames(0, 20)));
    const std::string first = listDir(dir.path())[0];
    // A name has eight digits for the minute, so the extension starts at position 8 and the first
    // eight characters give the name that the finished file will have.
    EXPECT_EQ(first.substr(8), ".KSP");
    run.signal(SIGHUP);
    ASSERT_TRUE(waitFor(
        [&] { return fileExists(dir.file(first.substr(0, 8) + ".KSS")); }));
    // Half a frame is in flight when the stop comes.
    ASSERT_TRUE(tnc.send(frames(20, 30) + "\xC0" + frameBody(30).substr(0, 5)));
    // The second file appears with the first frame after SIGHUP, so the finished capture and the
    // open one make two.
    ASSERT_TRUE(waitFor([&] { return listDir(dir.path()).size() == 2; }));
    std::string second;
    // The size wanted is that of the ten whole frames. The half frame sent after them must not
    // show in the file, or the sizes would never match.
    ASSERT_TRUE(waitFor([&] {
      for (const auto& name : listDir(dir.path())) {
        if (name.ends_with(".KSP")) second = name;
      }
      return !second.empty() &&
             sizeOf(dir.file(second)) == frames(20, 30).size();
    }));
    // The half frame is still open at this point, so the closing line below reports 10 frames
    // written and 1 cut.
    run.signal(stop);
    EXPECT_EQ(run.finish(), 0) << run.errors();
    const auto names = listDir(dir.path());
    ASSERT_EQ(names.size(), 2u);
    for (const auto& name : names) EXPECT_EQ(name.substr(8), ".KSS");
    EXPECT_EQ(readFile(dir.file(first.substr(0, 8) + ".KSS")), frames(0, 20));
    EXPECT_EQ(readFile(dir.file(second.substr(0, 8) + ".KSS")), frames(20, 30));
    EXPECT_NE(run.errors().find("closed after the stop: 10 frames, " +
                                std::to_string(frames(20, 30).size()) +
                                " bytes; dropped 0 bytes outside frames, 1 "
                                "frames cut"),
              std::string::npos)
        << run.errors();
  }
}

TEST(KissrecTest, APassRecordedIntoTheArchiveIsNotImportedTwice) {
  ScopedTempDir dir;
  const std::string db = dir.file("station.sqlite");
  FakeTnc tnc;
  Started run({"--tcp", "127.0.0.1:" + std::to_string(tnc.port()), "--dir",
               dir.path(), "--archive", db, "--station", "W1AW"});
  ASSERT_TRUE(tnc.accept());
  const std::string capture = test_support::readExample("PA920419.RAW");
  ASSERT_TRUE(tnc.send(capture));
  std::string open;
  // The stop must wait until the whole example is written; otherwise the finished file would lack
  // frames.
  ASSERT_TRUE(waitFor([&] {
    for (const auto& name : listDir(dir.path())) {
      if (name.ends_with(".KSP")) open = dir.file(name);
    }
    // The example's 32 frames, each between its own FENDs.
    return !open.empty() && sizeOf(open) == 2101;
  }));
  run.signal(SIGTERM);
  EXPECT_EQ(run.finish(), 0) << run.errors();
  // Cuts the four characters of ".KSP". The directory was empty at the start, so no other .KSS
  // file can have taken this name and the pass keeps its minute.
  const std::string finished = open.substr(0, open.size() - 4) + ".KSS";
  ASSERT_TRUE(fileExists(finished));
  // The listing is taken before the import, so that the same listing afterwards shows that the
  // import changed nothing in it.
  test_support::RunResult list = test_support::runProgram(
      binaryPath("satdb"), {"--db", db, "list"}, "", dir.path());
  test_support::RunResult again = test_support::runProgram(
      binaryPath("satdb"), {"--db", db, "import", finished}, "", dir.path());
  EXPECT_EQ(again.exit_code, 0) << again.output;
  EXPECT_NE(again.output.find("0 files imported (0 frames, 0 new, 0 "
                              "conflicts), 1 already in the archive"),
            std::string::npos)
      << again.output;
  EXPECT_EQ(test_support::runProgram(binaryPath("satdb"), {"--db", db, "list"},
                                     "", dir.path())
                .output,
            list.output);
  EXPECT_NE(list.output.find("PACSAT"), std::string::npos) << list.output;
}

// The frames sent until the disk filled; checks the capture holds a whole
// number of them and gives its bytes.
void expectWholeFramesKept(const std::string& capture,
                           const std::string& sent) {
  // A failed ASSERT leaves only this function, not the test that called it.
  ASSERT_FALSE(capture.empty());
  // The capture must be an exact beginning of what was sent, with no gap and no changed byte.
  EXPECT_EQ(sent.compare(0, capture.size(), capture), 0);
  // Equal sizes would mean that the limit was never reached. A shorter capture also makes the
  // index below valid.
  ASSERT_LT(capture.size(), sent.size());
  // The next frame of what was sent starts where the capture ends.
  EXPECT_EQ(static_cast<uint8_t>(sent[capture.size()]), 0xC0);
  // Each frame has its own two FENDs, so this one could open a frame as well as close one. The
  // byte sent next settles it: after an opening FEND comes the type byte 0x00, after a closing one
  // the next frame's FEND.
  EXPECT_EQ(static_cast<uint8_t>(capture.back()), 0xC0);
  EXPECT_EQ(static_cast<uint8_t>(sent[capture.size() + 1]), 0x00);
}

TEST(KissrecTest, AFileSizeLimitKeepsTheWholeFramesAndExitsWithTheErrno) {
  ScopedTempDir dir;
  FakeTnc tnc;
  Started run(
      {"--tcp", "127.0.0.1:" + std::to_string(tnc.port()), "--dir", dir.path()},
      [] {
        // A write past 10,000 bytes fails with EFBIG, 27. The system also raises SIGXFSZ, which
        // kills a process by default, so the exit code of 27 needs that signal ignored or handled
        // in the program.
        const rlimit limit{10000, 10000};
        setrlimit(RLIMIT_FSIZE, &limit);
      });
  ASSERT_TRUE(tnc.accept());
  const std::string sent = frames(0, 400);
  // The result is not checked: the program may exit on the error while frames are still being
  // sent.
  tnc.send(sent);
  EXPECT_EQ(run.finish(), 27) << run.errors();
  EXPECT_NE(run.errors().find("I/O error 27 (File too large): "),
            std::string::npos)
      << run.errors();
  const auto names = listDir(dir.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].substr(8), ".KSS");
  const std::string capture = readFile(dir.file(names[0]));
  // The capture may be shorter than the limit, because a frame that does not fit is left out
  // whole.
  EXPECT_LE(capture.size(), 10000u);
  expectWholeFramesKept(capture, sent);
}

TEST(KissrecTest, AFullDiskKeepsTheWholeFramesAndExitsWithTheErrno) {
  // A small disk of its own: a tmpfs in a mount namespace; what it holds
  // is copied out before the namespace goes.
  ScopedTempDir dir;
  const std::string disk = dir.file("disk");
  const std::string out = dir.file("out");
  mkdir(disk.c_str(), 0755);
  mkdir(out.c_str(), 0755);
  // Tries the same unshare options on a command that does nothing: -r makes the user root in a new
  // user namespace and -m gives a mount namespace. Where the system forbids this, the test is
  // skipped.
  Started probe({"-rm", "true"}, {}, "/usr/bin/unshare");
  if (probe.finish() != 0) GTEST_SKIP() << "no mount namespace to be had";
  FakeTnc tnc;
  // The arguments are $1 the disk, $2 the directory for the copy, $3 the program and $4 the port.
  // The program's exit code is saved before cp runs, which would otherwise replace it; 99 is kept
  // for a mount that failed.
  const std::string script =
      "mount -t tmpfs -o size=64k kissrec_disk \"$1\" || exit 99\n"
      "\"$3\" --tcp 127.0.0.1:\"$4\" --dir \"$1\"\n"
      "code=$?\n"
      "cp \"$1\"/* \"$2\"/\n"
      "exit $code\n";
  Started run({"-rm", "sh", "-c", script, "sh", disk, out,
               binaryPath("kissrec"), std::to_string(tnc.port())},
              {}, "/usr/bin/unshare");
  ASSERT_TRUE(tnc.accept());
  // The frames must outgrow the 64 KiB of the disk, or the program would not stop by itself and
  // the capture would hold all that was sent.
  const std::string sent = frames(0, 1500);
  tnc.send(sent);
  const int code = run.finish();
  if (code == 99) GTEST_SKIP() << "tmpfs cannot be mounted: " << run.errors();
  EXPECT_EQ(code, 28) << run.errors();
  EXPECT_NE(run.errors().find("I/O error 28 (No space left on device): "),
            std::string::npos)
      << run.errors();
  EXPECT_EQ(countLines(run.errors().substr(run.errors().find("I/O error"))),
            2)  // the error, then the pass's closing line
      << run.errors();
  const auto names = listDir(out);
  ASSERT_EQ(names.size(), 1u);
  // The copy is read from "out", since the disk's contents were visible only inside the namespace.
  expectWholeFramesKept(readFile(out + "/" + names[0]), sent);
}

}  // namespace
}  // namespace recorder_test
