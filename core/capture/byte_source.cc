#include "core/capture/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/files/dos_files.h"

namespace core {

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

Status FileSource::open(std::string_view name) {
  if (fd_ >= 0) ::close(fd_);
  name_ = std::string(name);
  // Never waits on a FIFO or device: only a regular file is read.
  return openRegularFile(name, O_RDONLY, &fd_);
}

size_t FileSource::read(uint8_t* into, size_t size, Status* error) {
  size_t got = 0;
  // Short reads happen on pipes and at the end of a file; only a read of
  // nothing ends the bytes.
  while (got < size && fd_ >= 0) {
    ssize_t n = ::read(fd_, into + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = Status::IoError(errno, name_);
      break;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

Status FileSource::rewind() {
  if (::lseek(fd_, 0, SEEK_SET) < 0) return Status::IoError(errno, name_);
  return Status::Ok();
}

uint64_t FileSource::size() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_size);
}

Status FileSource::close() {
  if (fd_ < 0) return Status::Ok();
  int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0) return Status::IoError(errno, name_);
  return Status::Ok();
}

size_t MemorySource::read(uint8_t* into, size_t size, Status*) {
  const size_t n = std::min(size, bytes_.size() - position_);
  std::copy_n(bytes_.data() + position_, n, into);
  position_ += n;
  return n;
}

Status MemorySource::rewind() {
  position_ = 0;
  return Status::Ok();
}

}  // namespace core
