#include "core/files/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/files/dos_files.h"

namespace core {

TextWriter::~TextWriter() {
  if (fd_ >= 0) ::close(fd_);
}

Status TextWriter::openWith(std::string_view path, int flags) {
  name_ = std::string(path);
  created_path_.clear();
  status_ = Status::Ok();
  used_ = 0;
  const std::string resolved = resolveCaseBlind(path);
  FatalSignalsHeld held;
  fd_ = ::open(resolved.c_str(), flags | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    status_ = Status::IoError(errno, path);
  } else if ((flags & O_EXCL) != 0) {
    created_path_ = resolved;
    unfinished_.mark(AT_FDCWD, resolved);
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
  size_t done = 0;
  while (status_.ok() && fd_ >= 0 && done < size) {
    ssize_t n = ::write(fd_, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      status_ = Status::IoError(errno, name_);
    } else if (n == 0) {
      status_ = Status::IoError(ENOSPC, name_);
    } else {
      done += static_cast<size_t>(n);
    }
  }
}

Status TextWriter::close() {
  if (fd_ < 0) return status_;
  flush();
  if (::close(fd_) != 0 && status_.ok())
    status_ = Status::IoError(errno, name_);
  fd_ = -1;
  unfinished_.release();
  return status_;
}

void TextWriter::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!created_path_.empty()) ::unlink(created_path_.c_str());
  created_path_.clear();
  unfinished_.release();
}

}  // namespace core
