/*
 * Loops over write and read that go on after short transfers, and an owner that closes the
 * descriptor it holds.
 */
#include "core/files/fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace core {

bool writeAll(int fd, const void* bytes, size_t size, size_t* written) {
  const char* from = static_cast<const char*>(bytes);
  size_t done = 0;
  bool ok = true;
  while (done < size) {
    const ssize_t n = ::write(fd, from + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      ok = false;
      break;
    }
    // A write may take only part: of 10 bytes with 4 taken, the next call offers 6 from offset 4.
    done += static_cast<size_t>(n);
  }
  if (written != nullptr) *written = done;
  return ok;
}

size_t readAll(int fd, void* into, size_t size, int* error) {
  char* to = static_cast<char*>(into);
  size_t got = 0;
  *error = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, to + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = errno;
      break;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

void ScopedFd::reset(int fd) {
  // errno still tells why the call that gave `fd` failed.
  const int error = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  errno = error;
}

bool ScopedFd::close() {
  const int fd = fd_;
  // Cleared before the close, so that the destructor does not close the number again, which may by
  // then belong to another file.
  fd_ = -1;
  return fd < 0 || ::close(fd) == 0;
}

}  // namespace core
