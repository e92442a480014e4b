#include "core/capture/capture_stream.h"

#include <cerrno>
#include <new>

namespace core {

void CaptureStream::Free::operator()(uint8_t* p) const {
  ::operator delete[](p, kBufferAlignment);
}

CaptureStream::CaptureStream(size_t header_capacity)
    : buffer_(static_cast<uint8_t*>(
          ::operator new[](kBufferSize, kBufferAlignment))),
      base_(buffer_.get()),
      fends_(new uint64_t[kBufferSize / 64 + 1]()),
      header_(header_capacity),
      address_memos_(new AddressMemo[size_t{1} << kAddressMemoBits]) {
  std::memset(base_, kFend, kBufferSize);
  fends_[kBufferSize / 64] = ~uint64_t{0};
  startReading();
}

CaptureStream::~CaptureStream() = default;

void CaptureStream::startReading() {
  cursor_ = kCarryRoom;
  length_ = kCarryRoom;
  at_end_ = false;
  bytes_read_ = 0;
  end_told_ = false;
  frames_ = 0;
  pending_error_ = false;
  base_[cursor_] = kFend;
  // The FEND behind the (no) bytes in memory, which ends every hop.
  fends_[length_ / 64] = uint64_t{1} << (length_ % 64);
}

Status CaptureStream::open(std::string_view name) {
  auto file = std::make_unique<FileSource>();
  Status status = file->open(name);
  source_ = std::move(file);
  status_ = Status::Ok();
  size_ = source_->size();
  startReading();
  return status;
}

void CaptureStream::open(std::unique_ptr<ByteSource> source) {
  source_ = std::move(source);
  status_ = Status::Ok();
  size_ = source_->size();
  startReading();
}

Status CaptureStream::rewind() {
  settleReadError();
  startReading();
  if (source_ == nullptr) return Status::IoError(EBADF, "");
  return source_->rewind();
}

Status CaptureStream::close() {
  settleReadError();
  if (source_ == nullptr) return status_;
  Status closed = source_->close();
  source_.reset();
  if (!closed.ok() && status_.ok()) status_ = closed;
  return status_;
}

void CaptureStream::takePendingError() {
  if (status_.ok()) status_ = pending_;
  pending_error_ = false;
}

size_t CaptureStream::readBlock(size_t from, size_t kept, Status* error) {
  size_t got = 0;
  if (source_ != nullptr) {
    const uint64_t consumed = bytes_read_ - kept;
    const bool reading = !at_end_;
    if (reading) {
      got = source_->read(base_ + kCarryRoom, kBlockSize, error);
      // A source gives fewer bytes than asked only at its end or on an
      // error.
      at_end_ = got < kBlockSize;
      bytes_read_ += got;
    }
    // Told of every read, and of the refill that finds the capture's end
    // behind the cursor, once.
    if (reading || (kept == 0 && !end_told_)) {
      end_told_ = end_told_ || (kept == 0 && got == 0);
      if (observer_ != nullptr) observer_->blockRead(consumed, size_);
    }
  }
  // The frame length count goes on across the move.
  frame_origin_ -= static_cast<int64_t>(cursor_) - static_cast<int64_t>(from);
  cursor_ = from;
  length_ = kCarryRoom + got;
  std::memset(base_ + length_, kFend, kTailRoom);
  // The index from the cursor's word to the word of the first FEND behind
  // the bytes, which ends every hop.
  indexFends(base_ + cursor_ / 64 * 64, length_ / 64 - cursor_ / 64 + 1,
             fends_.get() + cursor_ / 64);
  return got;
}

bool CaptureStream::refill() {
  // A block read early that failed: its error stands once the bytes before
  // it are used up.
  if (pending_error_) takePendingError();
  readBlock(kCarryRoom, 0, &status_);
  return length_ != kCarryRoom;
}

void CaptureStream::passEnd() {
  cursor_ = length_;
  refill();
}

void CaptureStream::carry() {
  const size_t kept = length_ - cursor_;
  const size_t from = kCarryRoom - kept;
  std::memcpy(base_ + from, base_ + cursor_, kept);
  Status error;
  readBlock(from, kept, &error);
  if (!error.ok()) {
    pending_ = error;
    pending_error_ = true;
    pending_from_ = kCarryRoom;
  }
}

void CaptureStream::skipAcrossBlocks() {
  while (!exhausted()) {
    const size_t fend = nextFend(fends_.get(), cursor_);
    if (fend < length_) {
      moveTo(base_ + fend + 1);
      break;
    }
    passEnd();
  }
  header_.clear();
}

}  // namespace core
