// The import's progress line on a terminal: files, bytes and frames a
// second, rewritten in place at most ten times a second. Off, it writes
// nothing at all.
#ifndef ARCHIVE_PROGRESS_H_
#define ARCHIVE_PROGRESS_H_

#include <chrono>
#include <cstdint>
#include <iosfwd>

namespace archive {

class ProgressLine {
 public:
  ProgressLine(bool on, std::ostream& out, uint64_t files);
  void update(uint64_t files_done, uint64_t bytes, uint64_t frames);
  // Takes the line off the screen (before a message, and at the end).
  void clear();

 private:
  bool on_;
  std::ostream& out_;
  uint64_t files_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace archive

#endif  // ARCHIVE_PROGRESS_H_
