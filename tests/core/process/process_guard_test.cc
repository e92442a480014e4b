// The process guard in children of the test, each with the policy of a
// program: what the ending signals remove and restore, and in what order;
// a stop and its continue; signals a program takes itself; the resource
// signals ignored; and a terminal that takes nothing.
#include "core/process/process_guard.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/test_dirs.h"

namespace {

namespace process = core::process;
using test_support::ScopedTempDir;

// What the child's hooks may use: set before the hooks are registered.
int g_report = -1;
char g_file[PATH_MAX];

void report(char what) {
  ssize_t ignored = ::write(g_report, &what, 1);
  (void)ignored;
}
void removeFile() {
  ::unlink(g_file);
  report('c');
}
void restore(process::Restore why) {
  report(why == process::Restore::kEnd ? 'r' : 's');
}

// A child that runs `body` with default signals, in a process group of its
// own (so that a stop is not discarded), and reports through a pipe.
class Child {
 public:
  explicit Child(const std::function<void()>& body) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) ADD_FAILURE() << "pipe";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipe_fds[0]);
      g_report = pipe_fds[1];
      test_support::useDefaultSignals();
      ::setpgid(0, 0);
      const rlimit no_core = {0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      body();
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    reports_ = pipe_fds[0];
  }
  ~Child() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(reports_);
  }

  // The next `count` reports, or fewer when the child ends first.
  std::string read(size_t count) {
    std::string got;
    while (got.size() < count) {
      char c;
      if (::read(reports_, &c, 1) != 1) break;
      got.push_back(c);
    }
    return got;
  }
  void signal(int signal_number) { ::kill(pid_, signal_number); }
  bool waitStopped() {
    int status = 0;
    return ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
  }
  // The exit code, or 128 + the signal that ended it.
  int wait() {
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    ended_ = true;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  }

 private:
  pid_t pid_ = -1;
  int reports_ = -1;
  bool ended_ = false;
};

void makeFile(const std::string& path) {
  std::strncpy(g_file, path.c_str(), sizeof g_file - 1);
  test_support::writeFile(path, "unfinished");
}

void waitForever() {
  for (;;) ::pause();
}

// The child's loop: the next wake of the guard's pipe.
void awaitWake() {
  pollfd wake = {process::signalWakeDescriptor(), POLLIN, 0};
  ::poll(&wake, 1, -1);
  process::drainSignalWake();
}

TEST(ProcessGuardTest, EndingSignalsCleanUpThenRestoreThenEndTheProcess) {
  for (int signal_number : process::kEndingSignals) {
    SCOPED_TRACE(strsignal(signal_number));
    ScopedTempDir dir;
    const std::string file = dir.file("OUT.TXT");
    Child child([&] {
      makeFile(file);
      process::addCleanupHook(removeFile);
      process::addCleanupHook(removeFile);  // kept once
      process::addRestoreHook(restore);
      report('!');
      waitForever();
    });
    ASSERT_EQ(child.read(1), "!");
    child.signal(signal_number);
    EXPECT_EQ(child.read(3), "cr");
    EXPECT_EQ(child.wait(), 128 + signal_number);
    EXPECT_FALSE(test_support::fileExists(file));
  }
}

TEST(ProcessGuardTest, AStopRestoresAndTheContinueIsNoted) {
  Child child([] {
    process::addRestoreHook(restore);
    process::handleStops();
    process::watchSignal(SIGCONT);
    report('!');
    for (;;) {
      awaitWake();
      if (process::takeSignal(SIGCONT)) {
        report('+');
        ::_exit(0);
      }
    }
  });
  ASSERT_EQ(child.read(1), "!");
  child.signal(SIGTSTP);
  ASSERT_TRUE(child.waitStopped());
  EXPECT_EQ(child.read(1), "s");
  child.signal(SIGCONT);
  EXPECT_EQ(child.read(1), "+");
  EXPECT_EQ(child.wait(), 0);
}

// A recorder's policy: SIGHUP and SIGINT only noted, for its own loop; the
// guard removes nothing and the program ends as it decides.
TEST(ProcessGuardTest, AWatchedSignalIsTheProgramsOwn) {
  ScopedTempDir dir;
  const std::string file = dir.file("PASS.KSS");
  Child child([&] {
    makeFile(file);
    process::addCleanupHook(removeFile);
    process::addRestoreHook(restore);
    if (!process::watchSignal(SIGHUP) || !process::watchSignal(SIGINT)) {
      ::_exit(2);
    }
    report('!');
    for (;;) {
      awaitWake();
      if (process::takeSignal(SIGHUP)) report('h');
      if (process::takeSignal(SIGINT)) {
        report('i');
        ::_exit(0);
      }
    }
  });
  ASSERT_EQ(child.read(1), "!");
  child.signal(SIGHUP);
  EXPECT_EQ(child.read(1), "h");
  child.signal(SIGHUP);
  EXPECT_EQ(child.read(1), "h");
  child.signal(SIGINT);
  EXPECT_EQ(child.read(2), "i");
  EXPECT_EQ(child.wait(), 0);
  EXPECT_TRUE(test_support::fileExists(file));
}

// As under nohup: the ignored signal stays ignored, and cannot be watched.
TEST(ProcessGuardTest, ASignalIgnoredAtStartStaysIgnored) {
  ScopedTempDir dir;
  const std::string file = dir.file("OUT.TXT");
  Child child([&] {
    ::signal(SIGHUP, SIG_IGN);
    makeFile(file);
    process::addCleanupHook(removeFile);
    if (process::watchSignal(SIGHUP)) ::_exit(2);
    ::raise(SIGHUP);
    report('!');
  });
  EXPECT_EQ(child.read(2), "!");
  EXPECT_EQ(child.wait(), 0);
  EXPECT_TRUE(test_support::fileExists(file));
}

// A write past the file size limit and one to a pipe nobody reads fail
// with their error numbers; neither signal ends the program.
TEST(ProcessGuardTest, FileSizeLimitAndLostReaderAreErrors) {
  ScopedTempDir dir;
  const std::string file = dir.file("BIG.TXT");
  Child child([&] {
    process::installProcessGuard();
    const rlimit limit = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string block(8192, 'x');
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    const ssize_t first = ::write(fd, block.data(), block.size());
    const ssize_t second = ::write(fd, block.data(), block.size());
    report(first == 4096 && second < 0 && errno == EFBIG ? 'f' : '?');
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) ::_exit(2);
    ::close(pipe_fds[0]);
    const ssize_t lost = ::write(pipe_fds[1], "x", 1);
    report(lost < 0 && errno == EPIPE ? 'p' : '?');
  });
  EXPECT_EQ(child.read(3), "fp");
  EXPECT_EQ(child.wait(), 0);
}

// Output stopped as by Ctrl-S: nothing goes, and the write gives up instead
// of waiting for Ctrl-Q; once output resumes, it goes whole.
TEST(ProcessGuardTest, WriteWithinGivesUpOnAStoppedTerminal) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  ASSERT_EQ(::tcgetattr(slave, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
  ASSERT_EQ(::tcflow(slave, TCOOFF), 0);
  EXPECT_FALSE(process::writeWithin(slave, "reset", 5, 100));
  ASSERT_EQ(::tcflow(slave, TCOON), 0);
  EXPECT_TRUE(process::writeWithin(slave, "reset", 5, 100));
  // The slave's own flags are as they were.
  EXPECT_EQ(::fcntl(slave, F_GETFL) & O_NONBLOCK, 0);
  std::string got;
  for (pollfd ready = {master, POLLIN, 0};
       got.size() < 5 && ::poll(&ready, 1, 5000) > 0;) {
    char block[16];
    const ssize_t n = ::read(master, block, sizeof block);
    if (n <= 0) break;
    got.append(block, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, "reset");
  ::close(slave);
  ::close(master);
}

// TABPLOT has the guard without any console: its picture cut by the file
// size limit is an I/O error, and no picture is left.
TEST(ProcessGuardTest, TabplotUnderAFileSizeLimit) {
  ScopedTempDir dir;
  std::string table =
      "PACSAT     4/19/1992     UTC\r\n \r\n \r\n"
      "Time (UTC)         Bat 1 V     +5 Volt Bus\r\n \r\n";
  for (int i = 0; i < 600; ++i) {
    char row[64];
    std::snprintf(row, sizeof row,
                  "13:%02d:%02d            1.%04d          5.%04d\r\n", i / 60,
                  i % 60, 3000 + i * 7 % 1000, 100 + i * 13 % 900);
    table += row;
  }
  test_support::writeFile(dir.file("T1.TXT"), table);
  const test_support::RunResult run =
      test_support::runProgram("/bin/sh",
                               {"-c", "ulimit -f 4; exec \"$0\" T1.TXT T1.SVG",
                                test_support::binaryPath("tabplot")},
                               "", dir.path());
  EXPECT_EQ(run.exit_code, 27) << run.output;
  EXPECT_NE(run.output.find("I/O error 27 (File too large): T1.SVG"),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(test_support::fileExists(dir.file("T1.SVG")));
  // Without the limit the same table is drawn, larger than the limit.
  ASSERT_EQ(test_support::runProgram(test_support::binaryPath("tabplot"),
                                     {"T1.TXT", "T2.SVG"}, "", dir.path())
                .exit_code,
            0);
  EXPECT_GT(test_support::readFile(dir.file("T2.SVG")).size(), 4096u);
}

}  // namespace
