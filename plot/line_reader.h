// Reads a text file one line at a time through a fixed block buffer, so a
// table of any size is read in the same memory. Lines end in LF, CR LF or
// CR; a byte 26 ends the text.
#ifndef PLOT_LINE_READER_H_
#define PLOT_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/files/fd_io.h"
#include "core/files/status.h"

namespace plot {

class LineReader {
 public:
  // Lines longer than this come back cut to it, with tooLong() set.
  static constexpr size_t kMaxLine = size_t{64} * 1024;

  LineReader();
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens a regular file for reading (its name matched without regard to
  // case). Anything else is refused without being waited on: a directory
  // with EISDIR, a FIFO or device with `*not_regular` set.
  core::Status open(std::string_view path, bool* not_regular);
  // Back to the first line.
  core::Status rewind();

  // The next line without its line end, valid until the next call. False
  // at the end of the text, also after a read error (see status()).
  bool next(std::string_view* line);
  // 1 for the first line.
  int64_t lineNumber() const { return line_number_; }
  bool tooLong() const { return too_long_; }
  // The first read error, if any.
  core::Status status() const { return status_; }

 private:
  bool fill();
  core::ScopedFd fd_;
  std::string name_;
  core::Status status_;
  std::unique_ptr<char[]> buffer_;
  size_t begin_ = 0;  // unread bytes are buffer_[begin_, end_)
  size_t end_ = 0;
  bool at_end_ = false;   // nothing more will be read into the buffer
  bool skip_lf_ = false;  // the last line ended in a CR at the buffer's end
  bool too_long_ = false;
  bool discard_ = false;  // the line before came back cut: pass over its rest
  int64_t line_number_ = 0;
};

}  // namespace plot

#endif  // PLOT_LINE_READER_H_
