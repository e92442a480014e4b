#include "core/process/process_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace core::process {
namespace {

// What the handlers read. Hooks are complete before their count says so;
// flags are single sig_atomic_t stores.
struct Guard {
  bool installed = false;
  CleanupHook cleanup[kMaxHooks] = {};
  volatile sig_atomic_t cleanup_count = 0;
  RestoreHook restore[kMaxHooks] = {};
  volatile sig_atomic_t restore_count = 0;
  bool stops_handled = false;
  bool left_ignored[NSIG] = {};  // ending signals ignored at start
  bool watched[NSIG] = {};
  volatile sig_atomic_t arrived[NSIG] = {};
  int wake_read = -1;
  int wake_write = -1;
};
Guard g_guard;

void runRestoreHooks(Restore why) {
  for (sig_atomic_t i = 0; i < g_guard.restore_count; ++i) {
    g_guard.restore[i](why);
  }
}

void note(int signal_number) {
  g_guard.arrived[signal_number] = 1;
  if (g_guard.wake_write >= 0) {
    char byte = 0;
    ssize_t ignored = ::write(g_guard.wake_write, &byte, 1);
    (void)ignored;
  }
}

void onWatched(int signal_number) {
  const int saved_errno = errno;
  note(signal_number);
  errno = saved_errno;
}

// Installed with SA_RESETHAND and with the other ending signals held: the
// raise ends the process with the signal's own status once this returns.
void onEnding(int signal_number) {
  const int saved_errno = errno;
  for (sig_atomic_t i = 0; i < g_guard.cleanup_count; ++i) {
    g_guard.cleanup[i]();
  }
  runRestoreHooks(Restore::kEnd);
  errno = saved_errno;
  raise(signal_number);
}

// The stop the default action would give, between the restore hooks and
// the note of the continue.
void onStop(int signal_number) {
  const int saved_errno = errno;
  runRestoreHooks(Restore::kStop);
  struct sigaction own {};
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(signal_number, &stop, &own);
  sigset_t just_this, before;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, &before);
  raise(signal_number);  // stopped here until continued
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(signal_number, &own, nullptr);
  if (g_guard.watched[SIGCONT]) note(SIGCONT);
  errno = saved_errno;
}

bool ignoredAtStart(int signal_number) {
  struct sigaction old_action {};
  sigaction(signal_number, nullptr, &old_action);
  return old_action.sa_handler == SIG_IGN;
}

bool install(int signal_number, void (*handler)(int), int flags,
             const sigset_t& held) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = held;
  action.sa_flags = flags;
  return sigaction(signal_number, &action, nullptr) == 0;
}

sigset_t endingAndStop() {
  sigset_t held;
  sigemptyset(&held);
  for (int s : kEndingSignals) sigaddset(&held, s);
  sigaddset(&held, SIGTSTP);
  return held;
}

bool isEnding(int signal_number) {
  for (int s : kEndingSignals) {
    if (s == signal_number) return true;
  }
  return false;
}

long long nowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A description of the terminal `fd` of its own, non-blocking, so that the
// program's own (shared with the shell) keeps its flags; -1 when `fd` is no
// terminal or /proc is missing. Async-signal-safe.
int openNonBlockingTerminal(int fd) {
  termios modes{};
  if (tcgetattr(fd, &modes) != 0) return -1;
  char path[32] = "/proc/self/fd/";
  size_t end = sizeof "/proc/self/fd/" - 1;
  char digits[12];
  size_t count = 0;
  for (unsigned n = static_cast<unsigned>(fd); count == 0 || n != 0; n /= 10) {
    digits[count++] = static_cast<char>('0' + n % 10);
  }
  while (count > 0) path[end++] = digits[--count];
  path[end] = '\0';
  return ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// A hook is complete before its count says so.
template <typename Hook>
bool addHook(Hook (&hooks)[kMaxHooks], volatile sig_atomic_t* count,
             Hook hook) {
  installProcessGuard();
  for (sig_atomic_t i = 0; i < *count; ++i) {
    if (hooks[i] == hook) return true;
  }
  if (*count >= kMaxHooks) return false;
  hooks[*count] = hook;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  *count = *count + 1;
  return true;
}

}  // namespace

void installProcessGuard() {
  if (g_guard.installed) return;
  g_guard.installed = true;
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  const sigset_t held = endingAndStop();
  for (int signal_number : kEndingSignals) {
    g_guard.left_ignored[signal_number] = ignoredAtStart(signal_number);
    if (!g_guard.left_ignored[signal_number]) {
      install(signal_number, onEnding, SA_RESETHAND, held);
    }
  }
}

bool addCleanupHook(CleanupHook hook) {
  return addHook(g_guard.cleanup, &g_guard.cleanup_count, hook);
}

bool addRestoreHook(RestoreHook hook) {
  return addHook(g_guard.restore, &g_guard.restore_count, hook);
}

void handleStops() {
  installProcessGuard();
  if (g_guard.stops_handled || ignoredAtStart(SIGTSTP)) return;
  g_guard.stops_handled = true;
  sigset_t none;
  sigemptyset(&none);
  install(SIGTSTP, onStop, SA_RESTART, none);
}

bool watchSignal(int signal_number) {
  installProcessGuard();
  if (signal_number <= 0 || signal_number >= NSIG) return false;
  if (g_guard.watched[signal_number]) return g_guard.wake_read >= 0;
  // The guard's own handler stands in for an ending signal's disposition
  // at start, unless that was "ignored".
  if (isEnding(signal_number) ? g_guard.left_ignored[signal_number]
                              : ignoredAtStart(signal_number)) {
    return false;
  }
  if (g_guard.wake_read < 0) {
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
      g_guard.wake_read = wake[0];
      g_guard.wake_write = wake[1];
    }
  }
  sigset_t none;
  sigemptyset(&none);
  // SIGKILL and SIGSTOP cannot be caught.
  if (!install(signal_number, onWatched, SA_RESTART, none)) return false;
  g_guard.watched[signal_number] = true;
  return g_guard.wake_read >= 0;
}

int signalWakeDescriptor() { return g_guard.wake_read; }

void drainSignalWake() {
  if (g_guard.wake_read < 0) return;
  char block[64];
  while (::read(g_guard.wake_read, block, sizeof block) > 0) {
  }
}

bool takeSignal(int signal_number) {
  if (signal_number <= 0 || signal_number >= NSIG) return false;
  if (!g_guard.arrived[signal_number]) return false;
  g_guard.arrived[signal_number] = 0;
  return true;
}

bool writeWithin(int fd, const char* bytes, size_t size, int budget_ms) {
  const int flags = fcntl(fd, F_GETFL);
  const bool blocking = flags >= 0 && (flags & O_NONBLOCK) == 0;
  const int own = blocking ? openNonBlockingTerminal(fd) : -1;
  const int out = own >= 0 ? own : fd;
  // Without a description of its own, a write is begun only once poll
  // says there is room: short of a race, it does not block either.
  const bool wait_first = blocking && own < 0;
  const long long deadline = nowMs() + budget_ms;
  size_t done = 0;
  for (bool first = true; done < size; first = false) {
    const long long left = deadline - nowMs();
    if (!first && left <= 0) break;
    if (wait_first || !first) {
      pollfd ready = {out, POLLOUT, 0};
      if (poll(&ready, 1, left > 0 ? static_cast<int>(left) : 0) <= 0) {
        continue;  // EINTR or nothing yet: the deadline decides
      }
    }
    const ssize_t n = ::write(out, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      break;
    }
  }
  if (own >= 0) ::close(own);
  return done == size;
}

}  // namespace core::process
