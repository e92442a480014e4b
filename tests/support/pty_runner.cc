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

#include "gtest/gtest.h"

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  return static_cast<int>(std::max<int64_t>(0, left.count()));
}

}  // namespace

PtyRun::PtyRun(const std::string& binary, const std::vector<std::string>& args,
               const std::string& working_dir) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
      ptsname_r(master_, name, sizeof name) != 0) {
    ADD_FAILURE() << "cannot open a pseudo-terminal: " << std::strerror(errno);
    return;
  }
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ioctl(master_, TIOCSWINSZ, &size);
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);

  std::vector<std::string> argv_strings = {binary};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ == 0) {
    setsid();
    int terminal = open(name, O_RDWR);  // becomes the controlling terminal
    if (terminal < 0) _exit(126);
    ioctl(terminal, TIOCSCTTY, 0);
    dup2(terminal, STDIN_FILENO);
    dup2(terminal, STDOUT_FILENO);
    dup2(terminal, STDERR_FILENO);
    if (terminal > STDERR_FILENO) close(terminal);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
      ::signal(s, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setenv("TERM", "xterm", 1);
    if (chdir(working_dir.c_str()) == 0) execv(binary.c_str(), argv.data());
    _exit(127);
  }
  if (pid_ < 0) ADD_FAILURE() << "fork: " << std::strerror(errno);
}

PtyRun::~PtyRun() {
  if (pid_ > 0) {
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
    if (reaped(true)) return done(output_);
    if (Clock::now() >= deadline) return false;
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
  if (pid_ > 0) kill(pid_, signal_number);
}

int PtyRun::wait(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!reaped(true)) {
    if (Clock::now() >= deadline) {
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

}  // namespace test_support
