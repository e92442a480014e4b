#include "plot/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/files/dos_files.h"
#include "core/files/fd_io.h"

namespace plot {
namespace {

// Room for the longest line kept whole and a block read behind it.
constexpr size_t kBufferSize = 4 * LineReader::kMaxLine;
constexpr char kEndOfText = 26;

// A scratch file in `directory` that has no name: O_TMPFILE, else a name
// removed at once.
int namelessFile(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
    return fd;
  }
  std::string name = directory + "/tabplot.XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

}  // namespace

LineReader::LineReader() : buffer_(new char[kBufferSize]) {}

LineReader::~LineReader() {
  if (fd_ >= 0 && owns_fd_ && fd_ != spool_fd_) ::close(fd_);
  if (spool_fd_ >= 0) ::close(spool_fd_);
}

core::Status LineReader::open(std::string_view path, bool* not_regular) {
  *not_regular = false;
  name_ = std::string(path);
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  fd_ = ::open(core::resolveCaseBlind(path).c_str(),
               O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return core::Status::IoError(errno, path);
  struct stat st;
  if (fstat(fd_, &st) != 0) return core::Status::IoError(errno, path);
  if (S_ISDIR(st.st_mode)) return core::Status::IoError(EISDIR, path);
  if (!S_ISREG(st.st_mode)) {
    *not_regular = true;
    return core::Status::Ok();
  }
  return rewind();
}

core::Status LineReader::openStandardInput() {
  name_ = "(standard input)";
  fd_ = STDIN_FILENO;
  owns_fd_ = false;
  struct stat st;
  if (fstat(fd_, &st) != 0) return core::Status::IoError(errno, name_);
  if (S_ISDIR(st.st_mode)) return core::Status::IoError(EISDIR, name_);
  if (S_ISREG(st.st_mode)) {
    // A file given with <, read from where the shell left it.
    off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return core::Status::IoError(errno, name_);
    start_offset_ = at;
    return rewind();
  }
  const char* tmpdir = std::getenv("TMPDIR");
  std::string directory =
      tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  spool_name_ = directory + " (the copy of standard input)";
  spool_fd_ = namelessFile(directory);
  if (spool_fd_ < 0) return core::Status::IoError(errno, spool_name_);
  spooling_ = true;
  return core::Status::Ok();
}

core::Status LineReader::rewind() {
  if (spooling_) {
    // The rest of the pipe goes to the copy too, then the copy is read.
    while (!at_end_) {
      begin_ = end_;
      fill();
    }
    spooling_ = false;
    if (!status_.ok()) return status_;
    fd_ = spool_fd_;
    start_offset_ = 0;
  }
  begin_ = end_ = 0;
  at_end_ = skip_lf_ = too_long_ = discard_ = false;
  line_number_ = 0;
  read_ = 0;
  status_ = core::Status::Ok();
  if (::lseek(fd_, start_offset_, SEEK_SET) < 0) {
    status_ = core::Status::IoError(errno, name_);
  }
  return status_;
}

// The byte 26 at `offset`, with `behind` bytes after it in the block just
// read: how many bytes follow it in all. A file's are known from its size;
// a pipe's rest is read and counted, into the buffer's free part.
void LineReader::noteEndOfText(int64_t offset, size_t behind) {
  int64_t after = static_cast<int64_t>(behind);
  struct stat st;
  if (!spooling_ && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
    after = st.st_size - start_offset_ - offset - 1;
  } else {
    char* scratch = buffer_.get() + end_;
    int error = 0;
    size_t n;
    while (error == 0 &&
           (n = core::readAll(fd_, scratch, kBufferSize - end_, &error)) > 0) {
      after += static_cast<int64_t>(n);
    }
  }
  if (after > 0) end_of_text_ = {true, offset, after};
}

// Moves the unread bytes to the front and reads behind them; false when
// nothing was added.
bool LineReader::fill() {
  if (at_end_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  int error;
  const size_t n =
      core::readAll(fd_, buffer_.get() + end_, kBufferSize - end_, &error);
  if (error != 0) {
    status_ = core::Status::IoError(error, name_);
    at_end_ = true;
  }
  if (n == 0) {
    at_end_ = true;
    return false;
  }
  const char* added = buffer_.get() + end_;
  const int64_t block_start = read_;
  read_ += static_cast<int64_t>(n);
  const void* eof = std::memchr(added, kEndOfText, n);
  const size_t kept =
      eof != nullptr
          ? static_cast<size_t>(static_cast<const char*>(eof) - added)
          : n;
  if (spooling_ && !core::writeAll(spool_fd_, added, kept)) {
    status_ = core::Status::IoError(errno, spool_name_);
    at_end_ = true;
    return false;
  }
  end_ += kept;
  if (eof != nullptr) {
    at_end_ = true;
    noteEndOfText(block_start + static_cast<int64_t>(kept), n - kept - 1);
  }
  return kept > 0;
}

bool LineReader::next(std::string_view* line) {
  too_long_ = false;
  for (;;) {
    if (begin_ == end_ && !fill()) return false;
    char* start = buffer_.get() + begin_;
    size_t avail = end_ - begin_;
    if (skip_lf_) {
      skip_lf_ = false;
      if (*start == '\n') ++begin_;
      continue;
    }
    size_t window = avail < kMaxLine + 1 ? avail : kMaxLine + 1;
    char* lf = static_cast<char*>(std::memchr(start, '\n', window));
    size_t before_lf = lf != nullptr ? static_cast<size_t>(lf - start) : window;
    char* cr = static_cast<char*>(std::memchr(start, '\r', before_lf));
    char* stop = cr != nullptr ? cr : lf;
    if (discard_) {
      // The rest of a line that came back cut.
      if (stop == nullptr) {
        begin_ += window;
        continue;
      }
      discard_ = false;
      begin_ += static_cast<size_t>(stop - start) + 1;
      skip_lf_ = *stop == '\r';
      continue;
    }
    if (stop == nullptr && window <= kMaxLine && fill()) continue;
    ++line_number_;
    line_begin_ = begin_;
    if (stop == nullptr && window > kMaxLine) {
      *line = std::string_view(start, kMaxLine);
      too_long_ = true;
      discard_ = true;
      begin_ += kMaxLine;
      return true;
    }
    size_t length = stop != nullptr ? static_cast<size_t>(stop - start) : avail;
    *line = std::string_view(start, length);
    begin_ += length;
    if (stop != nullptr) {
      ++begin_;
      skip_lf_ = *stop == '\r';
    }
    return true;
  }
}

void LineReader::unread() {
  if (too_long_ || line_number_ == 0) return;
  begin_ = line_begin_;
  skip_lf_ = false;
  --line_number_;
}

}  // namespace plot
