#include "tests/support/test_dirs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

ScopedTempDir::ScopedTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base && *base ? base : "/tmp") + "/telemetry_test.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
    return;
  }
  path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
  if (path_.empty()) return;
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
  char* old = getcwd(nullptr, 0);
  if (old == nullptr || chdir(dir_.path().c_str()) != 0) {
    ADD_FAILURE() << "cannot work in " << dir_.path() << ": "
                  << std::strerror(errno);
  } else {
    old_ = old;
  }
  std::free(old);
}

ScopedWorkingDir::~ScopedWorkingDir() {
  if (!old_.empty() && chdir(old_.c_str()) != 0) {
    ADD_FAILURE() << "cannot go back to " << old_;
  }
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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
  bytes << in.rdbuf();
  return bytes.str();
}

bool fileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(
      std::filesystem::symlink_status(path, ignored));
}

std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
    names.push_back(entry.path().filename().string());
  }
  if (error) ADD_FAILURE() << "cannot list " << path << ": " << error.message();
  std::sort(names.begin(), names.end());
  return names;
}

RunResult runProgram(const std::string& binary,
                     const std::vector<std::string>& args,
                     std::string_view stdin_bytes,
                     const std::string& working_dir,
                     std::chrono::milliseconds timeout) {
  // A program that stops reading early must not kill the test with SIGPIPE.
  static const bool sigpipe_ignored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)sigpipe_ignored;

  RunResult result;
  int to_child[2], from_child[2];
  if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  std::vector<std::string> argv_strings = {binary};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(to_child[0], STDIN_FILENO);
    dup2(from_child[1], STDOUT_FILENO);
    dup2(from_child[1], STDERR_FILENO);
    signal(SIGPIPE, SIG_DFL);
    if (chdir(working_dir.c_str()) == 0) execv(binary.c_str(), argv.data());
    std::string message =
        "cannot run " + binary + ": " + std::strerror(errno) + "\n";
    ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
    (void)ignored;
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    close(to_child[1]);
    close(from_child[0]);
    return result;
  }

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
    int ready = poll(fds, input >= 0 ? 2 : 1,
                     killed ? 1000 : static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    if (ready == 0 && killed) break;
    if (input >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(input, stdin_bytes.data(), stdin_bytes.size());
      if (n > 0) stdin_bytes.remove_prefix(static_cast<size_t>(n));
      if (n < 0 && errno != EAGAIN && errno != EINTR) stdin_bytes = {};
      if (stdin_bytes.empty()) {
        close(input);
        input = -1;
      }
    }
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
  int status = 0;
  pid_t done;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 ||
         (done < 0 && errno == EINTR)) {
    if (!killed && std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      killed = true;
    }
    usleep(2000);
  }
  if (done == pid) result.exit_code = exitCodeOf(status);
  return result;
}

}  // namespace test_support
