#include "core/files/fd_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

namespace {

std::atomic<int> g_interruptions{0};
void countInterruption(int) { ++g_interruptions; }

// While it lives, SIGUSR1 interrupts a blocked call instead of restarting
// it, as a handler installed without SA_RESTART does.
class InterruptingSignal {
 public:
  InterruptingSignal() {
    struct sigaction action = {};
    action.sa_handler = countInterruption;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &before_);
  }
  ~InterruptingSignal() { sigaction(SIGUSR1, &before_, nullptr); }

 private:
  struct sigaction before_;
};

// Signals `thread` until its handler has run at least `times` times.
void interrupt(pthread_t thread, int times) {
  const int target = g_interruptions + times;
  while (g_interruptions < target) {
    pthread_kill(thread, SIGUSR1);
    std::this_thread::yield();
  }
}

struct Pipe {
  Pipe() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(pipe(fds), 0);
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
  }
  core::ScopedFd read_end, write_end;
};

// A reader blocked on a pipe, interrupted, and fed in pieces: it comes back
// with every byte asked for, and with what there was at the end.
TEST(ReadAllTest, GathersPiecesAcrossInterruptions) {
  InterruptingSignal signal;
  Pipe p;
  std::string got(10, '\0');
  size_t n = 0;
  int error = -1;
  std::atomic<bool> started{false};
  std::thread reader([&] {
    started = true;
    n = core::readAll(p.read_end.get(), got.data(), got.size(), &error);
  });
  while (!started) std::this_thread::yield();
  interrupt(reader.native_handle(), 3);
  ASSERT_EQ(write(p.write_end.get(), "abc", 3), 3);
  interrupt(reader.native_handle(), 3);
  ASSERT_EQ(write(p.write_end.get(), "defghij", 7), 7);
  reader.join();
  EXPECT_EQ(error, 0);
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(got, "abcdefghij");

  ASSERT_EQ(write(p.write_end.get(), "xy", 2), 2);
  p.write_end.reset();
  EXPECT_EQ(core::readAll(p.read_end.get(), got.data(), got.size(), &error),
            2u);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(core::readAll(p.read_end.get(), got.data(), got.size(), &error),
            0u);
}

TEST(ReadAllTest, ReportsTheReadError) {
  core::ScopedFd directory(open(".", O_RDONLY | O_DIRECTORY));
  char block[8];
  int error = 0;
  EXPECT_EQ(core::readAll(directory.get(), block, sizeof block, &error), 0u);
  EXPECT_EQ(error, EISDIR);
}

// A writer blocked on a full pipe, interrupted while its reader is away:
// every byte arrives, in order.
TEST(WriteAllTest, WritesEveryByteAcrossInterruptions) {
  InterruptingSignal signal;
  Pipe p;
  const int capacity = fcntl(p.write_end.get(), F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  std::string text(static_cast<size_t>(capacity) * 3, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7);
  bool ok = false;
  size_t written = 0;
  std::thread writer([&] {
    ok = core::writeAll(p.write_end.get(), text.data(), text.size(), &written);
  });
  interrupt(writer.native_handle(), 5);
  std::string got(text.size(), '\0');
  int error = 0;
  EXPECT_EQ(core::readAll(p.read_end.get(), got.data(), got.size(), &error),
            text.size());
  writer.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(written, text.size());
  EXPECT_TRUE(got == text);
}

TEST(WriteAllTest, AFullDeviceIsAnErrorWithNothingWritten) {
  core::ScopedFd full(open("/dev/full", O_WRONLY));
  if (!full.valid()) GTEST_SKIP() << "no /dev/full";
  size_t written = 99;
  errno = 0;
  EXPECT_FALSE(core::writeAll(full.get(), "row\r\n", 5, &written));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(written, 0u);
}

TEST(ScopedFdTest, ClosesWhatItHoldsAndKeepsErrno) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    core::ScopedFd held(fds[0]);
    errno = ENOENT;
    held.reset(fds[1]);  // closes fds[0]
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);
    EXPECT_EQ(held.get(), fds[1]);
  }
  EXPECT_EQ(fcntl(fds[1], F_GETFD), -1);
  core::ScopedFd none;
  EXPECT_FALSE(none.valid());
  EXPECT_TRUE(none.close());
}

}  // namespace
