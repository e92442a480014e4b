/*
 * Starts a program on a pseudo-terminal and lets a test type at it, gather its output and watch
 * its process state. Two forks make three processes: the test, a session leader that plays the
 * shell, and the job, whose process id comes back through a pipe. The test polls: waitFor and wait
 * alternate between asking whether the leader has ended and collecting output into output_. Once
 * reaped has seen the end, pid_ is -1 and the exit code stays in exit_code_.
 */
#include "tests/support/pty_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "gtest/gtest.h"
#include "tests/support/test_dirs.h"

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, as poll takes a negative timeout as no limit.
int millisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  return static_cast<int>(std::max<int64_t>(0, left.count()));
}

}  // namespace

PtyRun::PtyRun(const std::string& binary, const std::vector<std::string>& args,
               const std::string& working_dir, const PtyOptions& options) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
      ptsname_r(master_, name, sizeof name) != 0) {
    ADD_FAILURE() << "cannot open a pseudo-terminal: " << std::strerror(errno);
    return;
  }
  resize(options.rows, options.columns);
  // Held open so that the terminal's modes can still be read after the program has ended, and so
  // that reads on the master do not fail with EIO once the program closes its side.
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);

  std::vector<std::string> argv_strings = {binary};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int report[2];  // the job's process id, from its parent
  if (pipe2(report, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    // Only a session leader without a controlling terminal can gain one by TIOCSCTTY, so the new
    // session comes first.
    setsid();
    int terminal = open(name, O_RDWR);  // becomes the controlling terminal
    if (terminal < 0) _exit(126);
    ioctl(terminal, TIOCSCTTY, 0);
    pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      ::signal(SIGTTOU, SIG_IGN);  // not yet in the foreground
      tcsetpgrp(terminal, getpid());
      dup2(terminal, STDIN_FILENO);
      dup2(terminal, STDOUT_FILENO);
      dup2(terminal, STDERR_FILENO);
      if (terminal > STDERR_FILENO) close(terminal);
      // An ignored signal stays ignored across execv, so this has to follow the use of SIGTTOU
      // above.
      useDefaultSignals();
      setenv("TERM", "xterm", 1);
      for (const std::string& entry : options.environment) {
        size_t equals = entry.find('=');
        if (equals == std::string::npos) {
          unsetenv(entry.c_str());
        } else {
          setenv(entry.substr(0, equals).c_str(),
                 entry.substr(equals + 1).c_str(), 1);
        }
      }
      if (chdir(working_dir.c_str()) == 0) execv(binary.c_str(), argv.data());
      _exit(127);
    }
    if (job > 0) setpgid(job, job);  // whichever of the two comes first
    ssize_t ignored = write(report[1], &job, sizeof job);
    (void)ignored;
    int status = 0;
    const int stops = options.take_terminal_on_stop ? WUNTRACED : 0;
    if (stops != 0) ::signal(SIGTTOU, SIG_IGN);  // from the background
    for (;;) {
      if (job <= 0) break;
      if (waitpid(job, &status, stops) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (!WIFSTOPPED(status)) break;
      // The job was stopped, not ended: the leader puts its own group in the foreground and goes
      // on waiting.
      tcsetpgrp(terminal, getpgrp());
    }
    // Passes the job's end on in the shell's style, so a job killed by SIGKILL (9) shows as exit
    // code 137.
    _exit(job < 0               ? 127
          : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                : WEXITSTATUS(status));
  }
  // The write end must be closed here before the read: if the leader dies without writing, read
  // then returns 0 instead of blocking, and job_ becomes -1.
  close(report[1]);
  if (pid_ < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
  } else if (read(report[0], &job_, sizeof job_) != sizeof job_) {
    job_ = -1;
  }
  close(report[0]);
}

PtyRun::~PtyRun() {
  if (pid_ > 0) {
    // The guard matters: kill with -1 would signal every process the test may reach.
    if (job_ > 0) kill(job_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

void PtyRun::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ADD_FAILURE() << "cannot write to the pseudo-terminal";
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

bool PtyRun::collect(int timeout_ms) {
  pollfd fd{master_, POLLIN, 0};
  if (master_ < 0 || poll(&fd, 1, timeout_ms) <= 0) return false;
  char block[4096];
  ssize_t n = read(master_, block, sizeof block);
  if (n <= 0) return false;
  output_.append(block, static_cast<size_t>(n));
  return true;
}

bool PtyRun::reaped(bool drain) {
  if (pid_ > 0) {
    int status;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) exit_code_ = 128 + WTERMSIG(status);
  }
  // Draining only after the end was seen leaves no later output of the program behind.
  if (drain) {
    while (collect(0)) {
    }
  }
  return true;
}

bool PtyRun::waitFor(const std::function<bool(const std::string& output)>& done,
                     std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    if (done(output_)) return true;
    // The last output may be what done waits for, so it is asked once more after the drain.
    if (reaped(true)) return done(output_);
    if (Clock::now() >= deadline) return false;
    // Short sleeps, since with slave_ open the end of the program does not wake poll; only the
    // next call of reaped notices it.
    collect(std::min(10, millisecondsUntil(deadline)));
  }
}

bool PtyRun::waitFor(std::string_view text, std::chrono::milliseconds timeout) {
  return waitFor(
      [text](const std::string& output) {
        return output.find(text) != std::string::npos;
      },
      timeout);
}

void PtyRun::signal(int signal_number) {
  if (pid_ > 0 && job_ > 0) kill(job_, signal_number);
}

void PtyRun::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

bool PtyRun::stopped() const {
  if (pid_ <= 0 || job_ <= 0) return false;
  std::ifstream stat("/proc/" + std::to_string(job_) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state follows the name in parentheses, which may hold blanks.
  size_t close = line.rfind(')');
  // In "1234 (a b) T 1" the state stands two characters after the last parenthesis; T is a stop by
  // a signal.
  return close != std::string::npos && close + 2 < line.size() &&
         line[close + 2] == 'T';
}

bool PtyRun::inForeground() const {
  pid_t group = -1;
  return job_ > 0 && ioctl(master_, TIOCGPGRP, &group) == 0 && group == job_;
}

int PtyRun::wait(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!reaped(true)) {
    if (Clock::now() >= deadline) {
      if (job_ > 0) kill(job_, SIGKILL);
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      ADD_FAILURE() << "the program did not end; output so far:\n" << output_;
      return -1;
    }
    collect(std::min(10, millisecondsUntil(deadline)));
  }
  return exit_code_;
}

termios PtyRun::terminalModes() const {
  termios modes{};
  if (slave_ >= 0) tcgetattr(slave_, &modes);
  return modes;
}

termios freshTerminalModes() {
  char dir_template[] = "/tmp/fresh-tty-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  PtyRun run("/bin/true", {}, dir != nullptr ? dir : "/");
  // /bin/true leaves the terminal alone, so the modes read after its end are those the system gave
  // it.
  run.wait();
  if (dir != nullptr) rmdir(dir);
  return run.terminalModes();
}

bool inKeyMode(const PtyRun& run) {
  return (run.terminalModes().c_lflag & (ICANON | ECHO)) == 0;
}

void expectSameModes(const termios& a, const termios& b) {
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_cflag, b.c_cflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  // VMIN and VTIME rule reads outside line mode, so they are compared besides the flags.
  EXPECT_EQ(a.c_cc[VMIN], b.c_cc[VMIN]);
  EXPECT_EQ(a.c_cc[VTIME], b.c_cc[VTIME]);
}

}  // namespace test_support
