/*
 * Gives tests scratch directories, file helpers and child programs that talk through pipes. Both
 * ways of running a program start in startProgram(), which forks and execs, and end in reap(),
 * which collects the exit code and peak memory. runProgram() does everything in one call, feeding
 * input and draining output in a single poll loop, while BackgroundRun leaves the child running
 * between calls and reads its output only in finish(). A directory, pipe or fork that cannot be
 * made is added as a GoogleTest failure, and the code goes on with an empty or default result.
 */
#include "tests/support/test_dirs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gtest/gtest.h"

namespace test_support {
namespace {

// Follows the shell's convention, so that a program ended by SIGKILL (9) gives 128 + 9 = 137.
int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

ScopedTempDir::ScopedTempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; used as it is, it would put the directory directly under the
  // root.
  std::string pattern =
      std::string(base && *base ? base : "/tmp") + "/telemetry_test.XXXXXX";
  // mkdtemp() replaces the X's in place, so `pattern` must be writable and holds the real name
  // afterwards. path_ is set only on success, and an empty path_ tells the destructor that there
  // is nothing to remove.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
    return;
  }
  path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
  if (path_.empty()) return;
  // With an error_code the filesystem calls report errors here instead of throwing out of a
  // destructor.
  std::error_code ignored;
  // A test may have taken permissions away; give them back to remove it.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ScopedTempDir::file(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

ScopedWorkingDir::ScopedWorkingDir() {
  // Given no buffer, getcwd() allocates one, which is why it is freed below on both paths.
  char* old = getcwd(nullptr, 0);
  if (old == nullptr || chdir(dir_.path().c_str()) != 0) {
    ADD_FAILURE() << "cannot work in " << dir_.path() << ": "
                  << std::strerror(errno);
  } else {
    // Set only once the move has succeeded, so the destructor goes back only if there was a move.
    old_ = old;
  }
  std::free(old);
}

// This body runs before the members are destroyed, so the process has left the directory by the
// time dir_ removes it.
ScopedWorkingDir::~ScopedWorkingDir() {
  if (!old_.empty() && chdir(old_.c_str()) != 0) {
    ADD_FAILURE() << "cannot go back to " << old_;
  }
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the check after it also catches a write that fails only
  // at the flush.
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return "";
  }
  std::ostringstream bytes;
  // An empty file inserts no characters and sets failbit on `bytes`; str() still returns "".
  bytes << in.rdbuf();
  return bytes.str();
}

// Looks at the link itself, so a dangling symbolic link counts as existing. A path that cannot be
// examined counts as absent.
bool fileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(
      std::filesystem::symlink_status(path, ignored));
}

std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  // If the directory cannot be opened, the iterator equals the end iterator: the loop is skipped
  // and `error` is reported below.
  for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
    names.push_back(entry.path().filename().string());
  }
  if (error) ADD_FAILURE() << "cannot list " << path << ": " << error.message();
  std::sort(names.begin(), names.end());
  return names;
}

// Ignored signals and the blocked mask survive exec. Without this a child would inherit, among
// others, the ignored SIGPIPE that ignoreBrokenPipes() sets in the test process.
void useDefaultSignals() {
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGTSTP,
                SIGTTOU, SIGTTIN, SIGCONT, SIGWINCH}) {
    ::signal(s, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

namespace {

// A program that stops reading early must not kill the test with SIGPIPE.
void ignoreBrokenPipes() {
  // The static initializer runs once per process, so later calls leave the disposition alone. With
  // SIGPIPE ignored, a write to a pipe without a reader fails with EPIPE.
  static const bool ignored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)ignored;
}

// Starts `binary` in `working_dir` reading `input` and writing standard
// output and error to `output`; -1 when it cannot fork.
pid_t startProgram(const std::string& binary,
                   const std::vector<std::string>& args,
                   const std::string& working_dir, int input, int output) {
  std::vector<std::string> argv_strings = {binary};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // `argv` points into argv_strings, which must not change or go away before execv().
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    // The copies made by dup2() stay open across exec, while the original pipe ends, opened with
    // O_CLOEXEC, are closed by it.
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    useDefaultSignals();
    // execv() returns only on failure, so a failed chdir() and a failed exec both reach the
    // message, which lands in the captured output. A relative `binary` is resolved against
    // working_dir, since the directory changes first.
    if (chdir(working_dir.c_str()) == 0) execv(binary.c_str(), argv.data());
    std::string message =
        "cannot run " + binary + ": " + std::strerror(errno) + "\n";
    ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
    (void)ignored;
    // _exit() skips the exit handlers and stdio buffers copied from the test process; 127 is the
    // shell's code for a command it cannot find.
    _exit(127);
  }
  if (pid < 0) ADD_FAILURE() << "fork: " << std::strerror(errno);
  return pid;
}

// Waits for the end of `pid`, killing it once `deadline` has passed.
void reap(pid_t pid, std::chrono::steady_clock::time_point deadline,
          bool killed, RunResult* result) {
  int status = 0;
  rusage usage{};
  pid_t done;
  // With WNOHANG, 0 means that the child still runs. After a kill the loop goes on until the
  // status has been collected, so no zombie stays behind.
  while ((done = wait4(pid, &status, WNOHANG, &usage)) == 0 ||
         (done < 0 && errno == EINTR)) {
    if (!killed && std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      killed = true;
    }
    usleep(2000);
  }
  // When waiting fails, the result keeps its exit code of -1.
  if (done != pid) return;
  result->exit_code = exitCodeOf(status);
  result->peak_memory_kb = usage.ru_maxrss;
}

}  // namespace

RunResult runProgram(const std::string& binary,
                     const std::vector<std::string>& args,
                     std::string_view stdin_bytes,
                     const std::string& working_dir,
                     std::chrono::milliseconds timeout) {
  ignoreBrokenPipes();
  RunResult result;
  int to_child[2], from_child[2];
  // O_CLOEXEC keeps the parent's ends out of the program. If it held the write end of its own
  // standard input, it would never see end of file there.
  if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  pid_t pid =
      startProgram(binary, args, working_dir, to_child[0], from_child[1]);
  // The parent must drop the child's ends: while it held from_child[1] itself, reading the output
  // would never come to end of file.
  close(to_child[0]);
  close(from_child[1]);
  if (pid < 0) {
    close(to_child[1]);
    close(from_child[0]);
    return result;
  }

  // A blocking write of a large input could stall while the child, itself stuck on a full output
  // pipe, waits for the parent to read.
  fcntl(to_child[1], F_SETFL, O_NONBLOCK);
  int input = to_child[1];
  if (stdin_bytes.empty()) {
    close(input);
    input = -1;
  }
  auto deadline = std::chrono::steady_clock::now() + timeout;
  bool killed = false;
  for (;;) {
    pollfd fds[2] = {{from_child[0], POLLIN, 0}, {input, POLLOUT, 0}};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 && !killed) {
      kill(pid, SIGKILL);
      killed = true;
    }
    // Before the kill `left` is positive here, so poll() never gets a negative timeout, which
    // would wait forever. After it, one second of silence ends the loop, even if a descendant
    // still holds the output pipe open.
    int ready = poll(fds, input >= 0 ? 2 : 1,
                     killed ? 1000 : static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    if (ready == 0 && killed) break;
    if (input >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(input, stdin_bytes.data(), stdin_bytes.size());
      if (n > 0) stdin_bytes.remove_prefix(static_cast<size_t>(n));
      // EAGAIN and EINTR keep the rest for the next round. Other errors, such as EPIPE from a
      // child that stopped reading, drop it, and the input is closed below.
      if (n < 0 && errno != EAGAIN && errno != EINTR) stdin_bytes = {};
      if (stdin_bytes.empty()) {
        close(input);
        input = -1;
      }
    }
    // POLLHUP can come without POLLIN once the writers are gone; read() then returns 0 and ends
    // the loop.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char block[4096];
      ssize_t n = read(from_child[0], block, sizeof block);
      if (n > 0) {
        result.output.append(block, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
  }
  if (input >= 0) close(input);
  close(from_child[0]);
  // The same deadline still holds for a program that has closed its output but goes on running.
  reap(pid, deadline, killed, &result);
  return result;
}

BackgroundRun::BackgroundRun(const std::string& binary,
                             const std::vector<std::string>& args,
                             std::string_view stdin_bytes,
                             const std::string& working_dir) {
  ignoreBrokenPipes();
  int to_child[2], from_child[2];
  if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  pid_ = startProgram(binary, args, working_dir, to_child[0], from_child[1]);
  close(to_child[0]);
  close(from_child[1]);
  input_ = to_child[1];
  output_ = from_child[0];
  // The answers are short: they fit the pipe whether or not they are read.
  write(stdin_bytes);
}

// Blocks while the pipe is full. Returns false once the program no longer reads or after
// closeInput(), when input_ is -1.
bool BackgroundRun::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(input_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

BackgroundRun::~BackgroundRun() {
  closeInput();
  closeOutput();
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// FIONREAD counts the bytes waiting in the pipe without consuming them.
size_t BackgroundRun::unreadOutput() const {
  int bytes = 0;
  if (output_ < 0 || ioctl(output_, FIONREAD, &bytes) != 0) return 0;
  return static_cast<size_t>(bytes);
}

bool BackgroundRun::waitUntil(const std::function<bool()>& ready,
                              std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    // Zeroed because waitid() also returns 0 when the child has not ended; only a si_pid equal to
    // pid_ shows an end.
    siginfo_t info{};
    // Ended (WNOWAIT: finish() still reaps it)?
    if (pid_ <= 0 ||
        (waitid(P_PID, static_cast<id_t>(pid_), &info,
                WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid_) ||
        std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    usleep(1000);
  }
  return true;
}

void BackgroundRun::closeInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

void BackgroundRun::closeOutput() {
  if (output_ >= 0) close(output_);
  output_ = -1;
}

void BackgroundRun::signal(int signal_number) {
  // The guard matters: kill() with -1 would signal every process the test may reach.
  if (pid_ > 0) kill(pid_, signal_number);
}

// Leaves the input open, so a program that reads until end of file needs closeInput() first, or it
// runs into the timeout.
RunResult BackgroundRun::finish(std::chrono::milliseconds timeout) {
  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool killed = false;
  while (output_ >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid_, SIGKILL);
      killed = true;
      break;
    }
    pollfd fd = {output_, POLLIN, 0};
    // A timeout and an interrupted poll both go back to the deadline check.
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char block[4096];
    ssize_t n = read(output_, block, sizeof block);
    if (n > 0) {
      result.output.append(block, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  closeOutput();
  if (pid_ > 0) reap(pid_, deadline, killed, &result);
  // The system may reuse a reaped pid, so the destructor and signal() must not find it here.
  pid_ = -1;
  return result;
}

}  // namespace test_support
