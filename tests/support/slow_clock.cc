// Loaded into a program that a test starts (LD_PRELOAD): the coarse
// monotonic clock goes on by a quarter of a second at every read, so that
// a run of a few blocks is a long one, the same at every speed of the
// machine. Every other clock is the system's.
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

extern "C" int clock_gettime(clockid_t clock, struct timespec* now) noexcept {
  if (clock != CLOCK_MONOTONIC_COARSE) {
    return static_cast<int>(syscall(SYS_clock_gettime, clock, now));
  }
  static long long milliseconds = 1000000;
  milliseconds += 250;
  now->tv_sec = milliseconds / 1000;
  now->tv_nsec = milliseconds % 1000 * 1000000;
  return 0;
}
