// The loops every reader and writer of a file descriptor needs: all bytes
// written or an error, blocks read to their end, both going on after an
// interrupted call; and a descriptor closed with its owner.
#ifndef CORE_FILES_FD_IO_H_
#define CORE_FILES_FD_IO_H_

#include <sys/types.h>

#include <cstddef>

namespace core {

// Writes all of `size` bytes. False with errno set when a write fails (a
// write that takes nothing sets ENOSPC); *written, when given, counts the
// bytes that went before it.
bool writeAll(int fd, const void* bytes, size_t size,
              size_t* written = nullptr);

// Reads until `size` bytes are in or the file ends; returns how many came.
// A failed read ends it too: *error is then its errno, else 0.
size_t readAll(int fd, void* into, size_t size, int* error);

class ScopedFd {
 public:
  ScopedFd() = default;
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() { reset(); }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Takes `fd` in place of the one held, which is closed; errno is kept.
  void reset(int fd = -1);
  // Closes now; false with errno set when the close fails.
  bool close();

 private:
  int fd_ = -1;
};

}  // namespace core

#endif  // CORE_FILES_FD_IO_H_
