/*
 * Serves a capture block by block from a file or from memory. FileSource takes a limit from fstat
 * at open and clips later reads to what is left of it, while a file that reported zero bytes first
 * gets one probing read that tells an empty file from one of unknown size. The in-memory sources
 * share one copy routine. A position per source records what is used up, and rewind sets it back.
 */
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
  position_ = 0;
  limit_ = 0;
  probed_ = unsized_ = false;
  int fd;
  Status status = openRegularFile(name, O_RDONLY, &fd);
  if (!status.ok()) return status;
  fd_.reset(fd);
  // A capture still being written is read as far as it reached now.
  struct stat st;
  if (::fstat(fd, &st) != 0) return Status::IoError(errno, name);
  limit_ = static_cast<uint64_t>(st.st_size);
  return Status::Ok();
}

size_t FileSource::read(uint8_t* into, size_t size, Status* error) {
  if (!fd_.valid()) return 0;
  if (limit_ == 0 && !probed_) return probe(into, size, error);
  // An unsized file has a limit of 0, so clipping would end it at once. Otherwise, with a limit of
  // 100000 and position 65535, a request for 65535 bytes shrinks to 34465.
  if (!unsized_) {
    const uint64_t left = limit_ - position_;
    if (size > left) size = static_cast<size_t>(left);
  }
  int read_error;
  const size_t got = readAll(fd_.get(), into, size, &read_error);
  if (read_error != 0) *error = Status::IoError(read_error, name_);
  position_ += got;
  return got;
}

size_t FileSource::probe(uint8_t* into, size_t size, Status* error) {
  probed_ = true;
  int read_error;
  const size_t got = readAll(fd_.get(), into, size, &read_error);
  struct stat st;
  if (read_error != 0) {
    *error = Status::IoError(read_error, name_);
  } else if (got == 0 || ::fstat(fd_.get(), &st) != 0 || st.st_size != 0) {
    // Position stays 0 and unsized_ false, so later reads are clipped to zero bytes.
    return 0;  // empty when it was opened, whatever it holds now
  }
  unsized_ = true;
  position_ += got;
  return got;
}

Status FileSource::rewind() {
  // The descriptor's offset and position_ must go back together, or the clipping would no longer
  // match.
  if (::lseek(fd_.get(), 0, SEEK_SET) < 0) return Status::IoError(errno, name_);
  position_ = 0;
  return Status::Ok();
}

Status FileSource::close() {
  if (!fd_.valid()) return Status::Ok();
  if (!fd_.close()) return Status::IoError(errno, name_);
  return Status::Ok();
}

namespace {

size_t readFrom(std::string_view bytes, size_t* position, uint8_t* into,
                size_t size) {
  // The position never passes the end, so the subtraction cannot wrap; at the end n is 0.
  const size_t n = std::min(size, bytes.size() - *position);
  std::copy_n(bytes.data() + *position, n, into);
  *position += n;
  return n;
}

}  // namespace

size_t ViewSource::read(uint8_t* into, size_t size, Status*) {
  return readFrom(bytes_, &position_, into, size);
}

Status ViewSource::rewind() {
  position_ = 0;
  return Status::Ok();
}

size_t MemorySource::read(uint8_t* into, size_t size, Status*) {
  return readFrom(bytes_, &position_, into, size);
}

Status MemorySource::rewind() {
  position_ = 0;
  return Status::Ok();
}

}  // namespace core
