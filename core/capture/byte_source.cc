#include "core/capture/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/files/dos_files.h"
#include "core/files/fd_io.h"

namespace core {

Status FileSource::open(std::string_view name) {
  fd_.reset();
  name_ = std::string(name);
  // Never waits on a FIFO or device: only a regular file is read.
  int fd;
  Status status = openRegularFile(name, O_RDONLY, &fd);
  if (status.ok()) fd_.reset(fd);
  return status;
}

size_t FileSource::read(uint8_t* into, size_t size, Status* error) {
  if (!fd_.valid()) return 0;
  int read_error;
  const size_t got = readAll(fd_.get(), into, size, &read_error);
  if (read_error != 0) *error = Status::IoError(read_error, name_);
  return got;
}

Status FileSource::rewind() {
  if (::lseek(fd_.get(), 0, SEEK_SET) < 0) return Status::IoError(errno, name_);
  return Status::Ok();
}

uint64_t FileSource::size() const {
  struct stat st;
  if (!fd_.valid() || ::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return 0;
  return static_cast<uint64_t>(st.st_size);
}

Status FileSource::close() {
  if (!fd_.valid()) return Status::Ok();
  if (!fd_.close()) return Status::IoError(errno, name_);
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
