#include "plot/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/files/dos_files.h"
#include "core/files/fd_io.h"

namespace plot {
namespace {

// Room for the longest line kept whole and a block read behind it.
constexpr size_t kBufferSize = 4 * LineReader::kMaxLine;

}  // namespace

LineReader::LineReader() : buffer_(new char[kBufferSize]) {}

LineReader::~LineReader() = default;

core::Status LineReader::open(std::string_view path, bool* not_regular) {
  *not_regular = false;
  name_ = std::string(path);
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  fd_.reset(::open(core::resolveCaseBlind(path).c_str(),
                   O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd_.valid()) return core::Status::IoError(errno, path);
  struct stat st;
  if (fstat(fd_.get(), &st) != 0) return core::Status::IoError(errno, path);
  if (S_ISDIR(st.st_mode)) return core::Status::IoError(EISDIR, path);
  if (!S_ISREG(st.st_mode)) {
    *not_regular = true;
    return core::Status::Ok();
  }
  return rewind();
}

core::Status LineReader::rewind() {
  begin_ = end_ = 0;
  at_end_ = skip_lf_ = too_long_ = discard_ = false;
  line_number_ = 0;
  status_ = core::Status::Ok();
  if (::lseek(fd_.get(), 0, SEEK_SET) < 0) {
    status_ = core::Status::IoError(errno, name_);
  }
  return status_;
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
  char* added = buffer_.get() + end_;
  size_t n = core::readAll(fd_.get(), added, kBufferSize - end_, &error);
  if (error != 0) {
    status_ = core::Status::IoError(error, name_);
    at_end_ = true;
  }
  if (n == 0) {
    at_end_ = true;
    return false;
  }
  if (void* eof = std::memchr(added, 26, n)) {
    n = static_cast<size_t>(static_cast<char*>(eof) - added);
    at_end_ = true;
  }
  end_ += n;
  return n > 0;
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

}  // namespace plot
