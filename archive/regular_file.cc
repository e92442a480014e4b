/*
 * Opens a file, checks the open descriptor rather than the path, then passes its bytes to a
 * callback in blocks of at most 1 MiB. An empty file succeeds without a call.
 */
#include "archive/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/process/exit_code.h"

namespace archive {

Outcome readRegularFile(const std::string& path, uint64_t largest,
                        const char* too_large,
                        const std::function<void(const char*, size_t)>& piece) {
  // O_NONBLOCK lets the open of a FIFO return at once, so the type check below can refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Outcome::Fail(errno, path + ": " + std::strerror(errno));
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Outcome::Fail(core::exit_code::kNoInput,
                         path + ": not a regular file");
  }
  uint64_t left = static_cast<uint64_t>(info.st_size);
  if (left > largest) {
    ::close(fd);
    return Outcome::Fail(core::exit_code::kDataError, path + ": " + too_large);
  }
  constexpr size_t kBlock = size_t{1} << 20;
  const std::unique_ptr<char[]> block(new char[kBlock]);
  while (left > 0) {
    const ssize_t got = ::read(
        fd, block.get(), static_cast<size_t>(std::min<uint64_t>(left, kBlock)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // close() may change errno, so it is saved first.
      const int error = errno;
      ::close(fd);
      return Outcome::Fail(error, path + ": " + std::strerror(error));
    }
    // The file shrank since fstat(); what was read counts as the whole, and the result is still
    // Ok.
    if (got == 0) break;
    piece(block.get(), static_cast<size_t>(got));
    left -= static_cast<uint64_t>(got);
  }
  ::close(fd);
  return Outcome::Ok();
}

}  // namespace archive
