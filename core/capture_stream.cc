#include "core/capture_stream.h"

#include <cerrno>

namespace core {

CaptureStream::CaptureStream(size_t header_capacity)
    : buffer_(new uint8_t[kBlockSize + 1]), header_(header_capacity) {
  buffer_[0] = kFend;
}

CaptureStream::~CaptureStream() = default;

void CaptureStream::startReading() {
  cursor_ = 0;
  length_ = 0;
  at_end_ = false;
  buffer_[0] = kFend;
}

Status CaptureStream::open(std::string_view name) {
  auto file = std::make_unique<FileSource>();
  Status status = file->open(name);
  source_ = std::move(file);
  status_ = Status::Ok();
  startReading();
  return status;
}

void CaptureStream::open(std::unique_ptr<ByteSource> source) {
  source_ = std::move(source);
  status_ = Status::Ok();
  startReading();
}

Status CaptureStream::rewind() {
  startReading();
  if (source_ == nullptr) return Status::IoError(EBADF, "");
  return source_->rewind();
}

Status CaptureStream::close() {
  if (source_ == nullptr) return status_;
  Status closed = source_->close();
  source_.reset();
  if (!closed.ok() && status_.ok()) status_ = closed;
  return status_;
}

size_t CaptureStream::readBlock(uint8_t* into) {
  if (at_end_ || source_ == nullptr) return 0;
  const size_t got = source_->read(into, kBlockSize, &status_);
  // A source gives fewer bytes than asked only at its end or on an error.
  at_end_ = got < kBlockSize;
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
