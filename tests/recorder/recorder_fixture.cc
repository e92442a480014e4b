/*
 * Implements the helpers with which the tests run a recorder against a fake TNC, or start a real
 * program, and watch the outcome. In the threaded case the test feeds bytes through a loopback
 * socket, moves time through an eventfd and sends signal numbers through a pipe, while log lines
 * come back under a mutex and wake waiters. In the process case the child is forked with its
 * standard error on a pipe that the parent collects. The frame builders are deterministic, so a
 * test can rebuild the exact bytes a capture should hold.
 */
#include "tests/recorder/recorder_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "gtest/gtest.h"
#include "recorder/tnc_link.h"
#include "tests/support/test_dirs.h"

namespace recorder_test {
namespace {

// All of `bytes`, to a socket or a pipe whose reader may have gone (that
// is a failure, not a SIGPIPE).
bool writeAll(int fd, std::string_view bytes) {
  // A static initializer runs once, on the first call, and the setting holds for the whole
  // process. A write to a closed peer then fails with EPIPE and returns false.
  static const bool ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)ignored;
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    // A write may take only part of the bytes, so the rest goes round again.
    bytes.remove_prefix(static_cast<size_t>(done));
  }
  return true;
}

}  // namespace

FakeClock::FakeClock() : wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

FakeClock::~FakeClock() { close(wake_); }

void FakeClock::advance(int64_t ms) {
  // The time moves before the wake-up is written, so a thread woken by the descriptor already sees
  // the new value. Several advances before a read add up in the eventfd counter and leave it
  // readable once.
  ms_ += ms;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t done = write(wake_, &one, sizeof one);
}

PipeSignals::PipeSignals() {
  // take() reads until the pipe is empty, so without O_NONBLOCK its last read would hang instead
  // of ending the loop.
  if (pipe2(ends_, O_CLOEXEC | O_NONBLOCK) != 0) ADD_FAILURE() << "pipe";
}

PipeSignals::~PipeSignals() {
  close(ends_[0]);
  close(ends_[1]);
}

void PipeSignals::send(int number) {
  const auto byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t done = write(ends_[1], &byte, 1);
}

// Drains all pending numbers in one call. Repeated SIGHUPs merge into a single new_pass, and among
// the other signals the last one sent is kept in stop.
recorder::SignalRequests PipeSignals::take() {
  recorder::SignalRequests requests;
  unsigned char bytes[64];
  ssize_t got = 0;
  while ((got = read(ends_[0], bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      if (bytes[i] == SIGHUP) {
        requests.new_pass = true;
      } else {
        requests.stop = bytes[i];
      }
    }
  }
  return requests;
}

FakeTnc::FakeTnc(int port) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  // Lets a new FakeTnc bind the port of one just killed, whose old connections may still linger in
  // the kernel.
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) !=
          0 ||
      listen(listener_, 4) != 0) {
    ADD_FAILURE() << "fake TNC on port " << port << ": "
                  << std::strerror(errno);
  }
  // With port 0 the kernel chose the number at bind, so it has to be read back before port() can
  // report it.
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

FakeTnc::~FakeTnc() { kill(); }

bool FakeTnc::accept(milliseconds timeout) {
  pollfd wait{listener_, POLLIN, 0};
  if (poll(&wait, 1, static_cast<int>(timeout.count())) != 1) return false;
  // The old connection is dropped only once a new one is waiting; a timeout leaves it open.
  hangUp();
  connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  return connection_ >= 0;
}

bool FakeTnc::send(std::string_view bytes) {
  return writeAll(connection_, bytes);
}

void FakeTnc::hangUp() {
  if (connection_ >= 0) close(connection_);
  connection_ = -1;
}

// Both descriptors become -1 once closed, so the destructor may follow an explicit kill() without
// closing a number that has since been reused.
void FakeTnc::kill() {
  hangUp();
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

RecorderRun::RecorderRun(recorder::TncTarget target,
                         const std::string& directory, recorder::Clock* clock,
                         int64_t gap_ms,
                         std::vector<recorder::FrameSink*> more_sinks) {
  recorder::RecorderSetup setup;
  setup.target = std::move(target);
  setup.directory = directory;
  setup.gap_ms = gap_ms;
  setup.clock = clock;
  setup.signals = &signals_;
  setup.more_sinks = std::move(more_sinks);
  setup.log = [this](const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
    changed_.notify_all();
  };
  // The recorder is built, run and destroyed on this thread. The clock and the extra sinks are
  // held as plain pointers, so they must outlive the run.
  thread_ = std::thread([this, setup = std::move(setup)]() mutable {
    recorder::Recorder recorder(std::move(setup));
    // exit_code_ is a plain int: stop() reads it only after the join, which makes this write
    // visible.
    exit_code_ = recorder.run();
    finished_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
  });
}

RecorderRun::~RecorderRun() {
  // Destroying a std::thread that is still joinable would terminate the test program.
  if (thread_.joinable()) stop();
}

void RecorderRun::signal(int number) { signals_.send(number); }

int RecorderRun::stop() {
  if (!finished_) signal(SIGTERM);
  if (thread_.joinable()) thread_.join();
  return exit_code_;
}

std::vector<std::string> RecorderRun::lines() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

int RecorderRun::linesWith(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  int count = 0;
  for (const std::string& line : lines_) {
    if (line.find(text) != std::string::npos) ++count;
  }
  return count;
}

bool RecorderRun::waitForLine(std::string_view text, int nth,
                              milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts over the whole log, so lines written before the call count too. To wait for a repeated
  // message, pass a rising `nth`.
  return changed_.wait_for(lock, timeout, [&] {
    int count = 0;
    for (const std::string& line : lines_) {
      if (line.find(text) != std::string::npos) ++count;
    }
    return count >= nth;
  });
}

recorder::TncTarget loopbackTarget(int port) {
  recorder::TncTarget target;
  target.name = "127.0.0.1:" + std::to_string(port);
  std::string error;
  target.addresses = recorder::resolveHost("127.0.0.1", port, &error);
  return target;
}

Started::Started(const std::vector<std::string>& args,
                 const std::function<void()>& before_exec,
                 const std::string& program, bool input) {
  const std::string path =
      program.empty() ? test_support::binaryPath("kissrec") : program;
  int errors[2];
  int in[2] = {-1, -1};
  if (pipe2(errors, O_CLOEXEC) != 0 || (input && pipe2(in, O_CLOEXEC) != 0)) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    // Ignored signals stay ignored across execv, and writeAll may have set SIGPIPE so in the
    // parent. Signals are therefore dealt with before the program starts.
    test_support::useDefaultSignals();
    const int null = open("/dev/null", O_RDWR);
    // dup2 clears close-on-exec on the copies, so descriptors 0 to 2 survive execv while the
    // original pipe ends close.
    dup2(input ? in[0] : null, 0);
    dup2(null, 1);
    dup2(errors[1], 2);
    if (before_exec) before_exec();
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output copied from
    // the parent.
    _exit(127);
  }
  // While the parent held this write end, readErrors would never see the end of the pipe.
  close(errors[1]);
  errors_fd_ = errors[0];
  if (input) {
    close(in[0]);
    input_ = in[1];
  }
}

Started::~Started() {
  closeInput();
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (errors_fd_ >= 0) close(errors_fd_);
}

void Started::signal(int number) { ::kill(pid_, number); }

bool Started::write(std::string_view bytes) { return writeAll(input_, bytes); }

void Started::closeInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

// A timeout returns true as well, so callers keep their own deadline. One call appends at most
// 4096 bytes.
bool Started::readErrors(int timeout_ms) {
  pollfd wait{errors_fd_, POLLIN, 0};
  if (poll(&wait, 1, timeout_ms) <= 0) return true;
  char chunk[4096];
  const ssize_t got = read(errors_fd_, chunk, sizeof chunk);
  if (got <= 0) return false;
  errors_.append(chunk, static_cast<size_t>(got));
  return true;
}

bool Started::waitForError(std::string_view text, milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (errors_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end || !readErrors(20)) {
      return errors_.find(text) != std::string::npos;
    }
  }
  return true;
}

int Started::finish() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Keeps draining, since a child blocked on a full pipe would never exit.
  while (std::chrono::steady_clock::now() < end && readErrors(100)) {
  }
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == 0) ::kill(pid_, SIGKILL);
  // If the call above has already reaped the child, this one fails and leaves `status` as it was.
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // A child ended by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool waitFor(const std::function<bool()>& ready, milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

// For n = 1 there are 4 + 1 = 5 data bytes, 1 1 2 3 5, so the body is 17 + 5 = 22 bytes. Data runs
// from 4 to 203 bytes before escaping, so even with each byte doubled a body has at most 17 + 406
// = 423.
std::string frameBody(uint32_t n) {
  // KISS command, TLM-0 PACSAT-11 as shifted AX.25 addresses, UI, no L3.
  std::string body(
      "\x00\xA8\x98\x9A\x40\x40\x40\xE0\xA0\x82\x86\xA6\x82\xA8"
      "\xF7\x03\xF0",
      17);
  const size_t extra = n % 200;
  for (size_t i = 0; i < 4 + extra; ++i) {
    const auto byte = static_cast<uint8_t>((n >> (8 * (i % 4))) + i);
    if (byte == 0xC0) {
      body += "\xDB\xDC";
    } else if (byte == 0xDB) {
      body += "\xDB\xDD";
    } else {
      body += static_cast<char>(byte);
    }
  }
  return body;
}

std::string framed(std::string_view body) {
  return "\xC0" + std::string(body) + "\xC0";
}

// The range is half open, so frames(0, 2) + frames(2, 3) equals frames(0, 3), and equal bounds
// give an empty string.
std::string frames(uint32_t first, uint32_t last) {
  std::string text;
  for (uint32_t n = first; n < last; ++n) text += framed(frameBody(n));
  return text;
}

size_t sizeOf(const std::string& path) {
  return test_support::fileExists(path) ? test_support::readFile(path).size()
                                        : 0;
}

}  // namespace recorder_test
