#include "core/capture_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/dos_files.h"

namespace core {

CaptureStream::CaptureStream(size_t header_capacity)
    : buffer_(new uint8_t[kBlockSize + 1]), header_(header_capacity) {
  buffer_[0] = kFend;
}

CaptureStream::~CaptureStream() {
  if (fd_ >= 0) ::close(fd_);
}

Status CaptureStream::open(std::string_view name) {
  if (fd_ >= 0) ::close(fd_);
  name_ = std::string(name);
  status_ = Status::Ok();
  cursor_ = 0;
  length_ = 0;
  at_end_ = false;
  buffer_[0] = kFend;
  fd_ = ::open(resolveCaseBlind(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return Status::IoError(errno, name);
  return Status::Ok();
}

Status CaptureStream::rewind() {
  cursor_ = 0;
  length_ = 0;
  at_end_ = false;
  buffer_[0] = kFend;
  if (::lseek(fd_, 0, SEEK_SET) < 0) return Status::IoError(errno, name_);
  return Status::Ok();
}

Status CaptureStream::close() {
  if (fd_ < 0) return status_;
  int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0 && status_.ok()) status_ = Status::IoError(errno, name_);
  return status_;
}

size_t CaptureStream::readBlock(uint8_t* into) {
  if (at_end_ || fd_ < 0) return 0;
  size_t got = 0;
  // Short reads happen on pipes and at the end of a file; only a read of
  // nothing ends the capture.
  while (got < kBlockSize) {
    ssize_t n = ::read(fd_, into + got, kBlockSize - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (status_.ok()) status_ = Status::IoError(errno, name_);
      at_end_ = true;
      break;
    }
    if (n == 0) {
      at_end_ = true;
      break;
    }
    got += static_cast<size_t>(n);
  }
  return got;
}

bool CaptureStream::refill() {
  cursor_ = 0;
  length_ = readBlock(buffer_.get());
  if (length_ == 0) buffer_[0] = kFend;
  return length_ != 0;
}

int CaptureStream::peekAcrossBlock() {
  if (length_ == 0 || at_end_) return -1;
  // Carry the current byte to the front and read the next block behind it.
  buffer_[0] = buffer_[cursor_];
  size_t got = readBlock(buffer_.get() + 1);
  cursor_ = 0;
  length_ = 1 + got;
  return got == 0 ? -1 : buffer_[1];
}

void CaptureStream::skipToFrameEnd() {
  // memchr over the block instead of advance() per byte: the skip is the
  // hot path of every walk.
  while (!exhausted()) {
    const uint8_t* from = buffer_.get() + cursor_;
    const void* hit = std::memchr(from, kFend, length_ - cursor_);
    if (hit != nullptr) {
      size_t distance = static_cast<const uint8_t*>(hit) - from;
      cursor_ += distance;
      addToFrameLength(distance);
      advance();
      break;
    }
    addToFrameLength(length_ - cursor_);
    refill();
  }
  header_.clear();
}

}  // namespace core
