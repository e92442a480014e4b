// Text files of the suite: written with CR LF line ends; read whole, up to
// a byte 26 (the coefficient loader splits the lines).
#ifndef CORE_TEXT_FILE_H_
#define CORE_TEXT_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "core/status.h"

namespace core {

// Buffered writer. The first failed write is kept: later writes do nothing
// and status() and close() report it, so a caller may check once per row.
class TextWriter {
 public:
  TextWriter() = default;
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // A new file that must not exist yet (never replaces one).
  Status createNew(std::string_view path);
  // An existing file, written at its end.
  Status openAppend(std::string_view path);
  // A file created or emptied (the summary files are replaced by design).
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

 private:
  void flush();
  // Writes the bytes to the file unless a write failed before.
  void writeAll(const char* bytes, size_t size);
  Status openWith(std::string_view path, int flags);
  int fd_ = -1;
  std::string name_;
  Status status_;
  size_t used_ = 0;
  char buffer_[16384];
};

// Reads a whole text file into `text`, up to (not including) a byte 26.
Status readTextFile(std::string_view path, std::string* text);

}  // namespace core

#endif  // CORE_TEXT_FILE_H_
