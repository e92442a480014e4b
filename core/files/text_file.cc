#include "core/files/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/files/dos_files.h"
#include "core/files/fd_io.h"

namespace core {

Status TextWriter::openWith(std::string_view path, int flags) {
  name_ = std::string(path);
  unfinished_.release();
  status_ = Status::Ok();
  used_ = 0;
  const std::string resolved = resolveCaseBlind(path);
  FatalSignalsHeld held;
  fd_.reset(::open(resolved.c_str(), flags | O_WRONLY | O_CLOEXEC, 0666));
  if (!fd_.valid()) {
    status_ = Status::IoError(errno, path);
  } else if ((flags & O_EXCL) != 0) {
    unfinished_.mark(AT_FDCWD, resolved, fd_.get());
  }
  return status_;
}

Status TextWriter::createNew(std::string_view path) {
  return openWith(path, O_CREAT | O_EXCL);
}

Status TextWriter::createOrReplace(std::string_view path) {
  return openWith(path, O_CREAT | O_TRUNC);
}

void TextWriter::write(std::string_view text) {
  // A text as large as the buffer goes to the file as it is, not in copies
  // of the buffer's size (the table writers hand on 256 KB at a time).
  if (text.size() >= sizeof buffer_) {
    flush();
    writeAll(text.data(), text.size());
    return;
  }
  while (!text.empty()) {
    if (used_ == sizeof buffer_) flush();
    size_t n = std::min(text.size(), sizeof buffer_ - used_);
    std::copy_n(text.data(), n, buffer_ + used_);
    used_ += n;
    text.remove_prefix(n);
  }
}

void TextWriter::write(char c) {
  if (used_ == sizeof buffer_) flush();
  buffer_[used_++] = c;
}

void TextWriter::endLine() { write("\r\n"); }

void TextWriter::flush() {
  writeAll(buffer_, used_);
  used_ = 0;
}

void TextWriter::writeAll(const char* bytes, size_t size) {
  if (!status_.ok() || !fd_.valid()) return;
  if (!core::writeAll(fd_.get(), bytes, size)) {
    status_ = Status::IoError(errno, name_);
  }
}

Status TextWriter::close() {
  if (!fd_.valid()) return status_;
  flush();
  if (!fd_.close() && status_.ok()) status_ = Status::IoError(errno, name_);
  // A file that failed stays marked, so that discard() can still remove it.
  if (status_.ok()) unfinished_.release();
  return status_;
}

void TextWriter::discard() {
  fd_.reset();
  unfinished_.remove();
}

}  // namespace core
