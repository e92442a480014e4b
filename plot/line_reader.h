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

#include "core/files/status.h"

namespace plot {

class LineReader {
 public:
  // Lines longer than this come back cut to it, with tooLong() set.
  static constexpr size_t kMaxLine = size_t{64} * 1024;

  // Where a byte 26 ended the text, when bytes followed it.
  struct EndOfText {
    bool early = false;  // a byte 26 with bytes after it
    int64_t offset = 0;  // of the byte 26, from the text's first byte
    int64_t bytes_after = 0;
  };

  LineReader();
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens a regular file for reading (its name matched without regard to
  // case). Anything else is refused without being waited on: a directory
  // with EISDIR, a FIFO or device with `*not_regular` set.
  core::Status open(std::string_view path, bool* not_regular);
  // Reads standard input. A pipe or terminal is read once: its bytes are
  // kept in a scratch file without a name (in TMPDIR, else /tmp) for the
  // passes after the first, so nothing is left behind on any way out.
  core::Status openStandardInput();
  // Back to the first line.
  core::Status rewind();

  // The next line without its line end, valid until the next call. False
  // at the end of the text, also after a read error (see status()).
  bool next(std::string_view* line);
  // The line next() gave last comes again with the next call (not after a
  // line that came back cut).
  void unread();
  // 1 for the first line.
  int64_t lineNumber() const { return line_number_; }
  bool tooLong() const { return too_long_; }
  // The first read error, if any.
  core::Status status() const { return status_; }
  const EndOfText& endOfText() const { return end_of_text_; }

 private:
  bool fill();
  void noteEndOfText(int64_t offset, size_t behind);
  int fd_ = -1;
  bool owns_fd_ = true;
  int spool_fd_ = -1;  // the copy of a pipe's bytes, or -1
  bool spooling_ = false;
  std::string spool_name_;
  int64_t start_offset_ = 0;  // where the text starts in the file
  int64_t read_ = 0;          // bytes read since the text's start
  std::string name_;
  core::Status status_;
  std::unique_ptr<char[]> buffer_;
  size_t begin_ = 0;  // unread bytes are buffer_[begin_, end_)
  size_t end_ = 0;
  size_t line_begin_ = 0;  // where the line given last began
  bool at_end_ = false;    // nothing more will be read into the buffer
  bool skip_lf_ = false;   // the last line ended in a CR at the buffer's end
  bool too_long_ = false;
  bool discard_ = false;  // the line before came back cut: pass over its rest
  int64_t line_number_ = 0;
  EndOfText end_of_text_;
};

}  // namespace plot

#endif  // PLOT_LINE_READER_H_
