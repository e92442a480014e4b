// Text files of the suite, written with CR LF line ends.
#ifndef CORE_FILES_TEXT_FILE_H_
#define CORE_FILES_TEXT_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "core/files/fd_io.h"
#include "core/files/status.h"
#include "core/files/unfinished_files.h"

namespace core {

// Buffered writer. The first failed write is kept: later writes do nothing
// and status() and close() report it, so a caller may check once per row.
class TextWriter {
 public:
  TextWriter() = default;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // A new file that must not exist yet (never replaces one). Until it is
  // closed, a signal that ends the program removes it.
  Status createNew(std::string_view path);
  // A file created or emptied.
  Status createOrReplace(std::string_view path);

  void write(std::string_view text);
  void write(char c);
  // CR LF.
  void endLine();
  void writeLine(std::string_view text) {
    write(text);
    endLine();
  }

  Status status() const { return status_; }
  // Flushes and closes; the first error of the file's life, if any.
  Status close();
  // Closes and removes the file createNew made (nothing else: not once
  // its name names another file).
  void discard();

 private:
  void flush();
  // Writes the bytes to the file unless a write failed before.
  void writeAll(const char* bytes, size_t size);
  Status openWith(std::string_view path, int flags);
  ScopedFd fd_;
  std::string name_;
  UnfinishedFile unfinished_;
  Status status_;
  size_t used_ = 0;
  char buffer_[16384];
};

}  // namespace core

#endif  // CORE_FILES_TEXT_FILE_H_
