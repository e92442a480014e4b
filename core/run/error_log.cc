#include "core/run/error_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/calib/table_text.h"
#include "core/files/dos_files.h"
#include "core/files/unfinished_files.h"

namespace core {

const std::vector<std::string>& commonLogHeader() {
  static const std::vector<std::string> header = {
      "Telemetry File Processing Error Log",
      "",
      "",
      std::string(17, ' ') + "<<****** ERRORS ******>>",
      "File Name        Corrupt   Frame     Call",
      std::string(19, ' ') + "Data    Length    Sign",
      "",
  };
  return header;
}

ErrorLog ErrorLog::forProgram(const char* argv0) {
  // Kept to a DOS name, so the ".LOG" always stays.
  return ErrorLog(programBaseName(argv0).substr(0, 8) + ".LOG");
}

Status ErrorLog::open(const std::vector<std::string>& header) {
  std::string found;
  if (findFirstFile(name_, &found)) {
    name_ = std::string(directoryPart(name_)) + found;
    return Status::Ok();
  }
  return create(header);
}

namespace {

// All of `size` bytes, or false with errno set.
bool writeAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Status ErrorLog::create(const std::vector<std::string>& header) {
  std::string text;
  for (const std::string& line : header) text += line + "\r\n";
  const std::string path =
      resolveCaseBlind(directoryPart(name_)) + std::string(namePart(name_));
  UnfinishedFile unfinished;
  std::string scratch;
  const int fd = createScratchFile(AT_FDCWD, path, &unfinished, &scratch);
  if (fd < 0) return Status::IoError(errno, name_);
  bool written = writeAll(fd, text.data(), text.size());
  int error = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  const Status placed =
      written ? renameNoReplace(scratch, name_) : Status::IoError(error, name_);
  if (placed.ok()) return Status::Ok();
  ::unlink(scratch.c_str());
  std::string found;
  if (placed.exitCode() == EEXIST && findFirstFile(name_, &found)) {
    // Another run made the log meanwhile: its header stands, rows go there.
    name_ = std::string(directoryPart(name_)) + found;
    return Status::Ok();
  }
  return Status::IoError(placed.exitCode(), name_);
}

Status ErrorLog::appendLine(std::string_view line) {
  const std::string row = std::string(line) + "\r\n";
  int fd;
  Status status = openRegularFile(name_, O_WRONLY | O_APPEND, &fd);
  if (!status.ok()) return status;
  ssize_t n;
  do {
    n = ::write(fd, row.data(), row.size());
  } while (n < 0 && errno == EINTR);
  int error = 0;
  if (n < 0) {
    error = errno;
  } else if (static_cast<size_t>(n) < row.size()) {
    // The rest goes after it only to learn why the row did not go whole;
    // when that fails too, the row is taken back.
    const off_t start = ::lseek(fd, 0, SEEK_CUR) - n;
    if (!writeAll(fd, row.data() + n, row.size() - n)) {
      error = errno;
      if (start >= 0) {
        int ignored = ::ftruncate(fd, start);
        (void)ignored;
      }
    }
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  return error == 0 ? Status::Ok() : Status::IoError(error, name_);
}

Status openErrorLog(ErrorLog& log) { return log.open(); }

std::string formatLogRow(std::string_view file_name,
                         const FileErrorCounts& counts) {
  std::string row(file_name);
  for (uint64_t count :
       {counts.corrupt_data, counts.frame_length, counts.call_sign}) {
    row += rightAligned(std::to_string(count), 9);
  }
  return row;
}

Status appendLogRow(ErrorLog& log, std::string_view file_name,
                    const FileErrorCounts& counts) {
  return log.appendLine(formatLogRow(file_name, counts));
}

}  // namespace core
