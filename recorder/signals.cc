#include "recorder/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace recorder {
namespace {

int write_end = -1;

void forward(int signal_number) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal_number);
  // A full pipe already holds a wake-up; the byte may go.
  [[maybe_unused]] const ssize_t done = ::write(write_end, &byte, 1);
  errno = saved;
}

}  // namespace

int installSignalPipe() {
  int ends[2];
  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
  write_end = ends[1];
  struct sigaction action {};
  action.sa_handler = forward;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    if (::sigaction(signal_number, &action, nullptr) != 0) return -1;
  }
  for (const int signal_number : {SIGPIPE, SIGXFSZ}) {
    if (::sigaction(signal_number, &ignore, nullptr) != 0) return -1;
  }
  return ends[0];
}

}  // namespace recorder
