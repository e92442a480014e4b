/*
 * Keeps a text log of one row per capture and starts it with a header when no such file is found.
 * open comes before the first row: it settles name_ on the spelling found on disk, or has create
 * make the file, and appendLine then opens that name anew for each row. Failures come back as a
 * Status holding the error number and the name.
 */
#include "core/run/error_log.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/calib/table_text.h"
#include "core/files/dos_files.h"
#include "core/files/fd_io.h"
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

// When `path` is a link that cannot be followed, what to say of it after
// its name: the log cannot be made there, nor written through it.
std::string brokenLinkText(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
  struct stat st;
  // Empty when the path is no link or the link can be followed, so the caller's message is then
  // just the name. Past this test errno is the one stat left. readlink adds no end byte, so n
  // alone bounds the loop below.
  if (n < 0 || ::stat(path.c_str(), &st) == 0) return "";
  const int error = errno;
  std::string text = " is a link to ";
  // Its target is shown, not let loose on the terminal.
  for (ssize_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(target[i]);
    text += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
  }
  if (error == ENOENT || error == ENOTDIR)
    return text + ", which does not exist";
  return text + ", which cannot be followed (" + std::strerror(error) + ")";
}

}  // namespace

Status ErrorLog::create(const std::vector<std::string>& header) {
  std::string text;
  for (const std::string& line : header) text += line + "\r\n";
  const std::string path =
      resolveCaseBlind(directoryPart(name_)) + std::string(namePart(name_));
  UnfinishedFile unfinished;
  std::string scratch;
  ScopedFd fd(createScratchFile(AT_FDCWD, path, &unfinished, &scratch));
  if (!fd.valid()) return Status::IoError(errno, name_);
  bool written = writeAll(fd.get(), text.data(), text.size());
  // Taken before close can overwrite errno; it counts only if the write failed.
  int error = errno;
  // A write error may surface only at close, so a failed close also keeps the scratch file from
  // being renamed into place.
  if (!fd.close() && written) {
    written = false;
    error = errno;
  }
  const Status placed =
      written ? renameNoReplace(scratch, name_) : Status::IoError(error, name_);
  if (placed.ok()) return Status::Ok();
  unfinished.remove();
  std::string found;
  if (placed.exitCode() == EEXIST && findFirstFile(name_, &found)) {
    // Another run made the log meanwhile: its header stands, rows go there.
    name_ = std::string(directoryPart(name_)) + found;
    return Status::Ok();
  }
  // The name is taken, yet findFirstFile reports no file for it. If a broken link holds it, the
  // message adds where that link leads.
  if (placed.exitCode() == EEXIST) {
    return Status::IoError(EEXIST,
                           name_ + brokenLinkText(resolveCaseBlind(name_)));
  }
  return Status::IoError(placed.exitCode(), name_);
}

Status ErrorLog::appendLine(std::string_view line) {
  const std::string row = std::string(line) + "\r\n";
  int opened;
  Status status = openRegularFile(name_, O_WRONLY | O_APPEND, &opened);
  if (!status.ok()) return status;
  ScopedFd fd(opened);
  int error = 0;
  size_t written = 0;
  if (!writeAll(fd.get(), row.data(), row.size(), &written)) {
    error = errno;
    // A row that did not go whole is taken back.
    const off_t start =
        ::lseek(fd.get(), 0, SEEK_CUR) - static_cast<off_t>(written);
    // With O_APPEND the offset ends behind the bytes written: 12 of a row's 40 bytes onto a log of
    // 500 leave it at 512, so start is 500 and the file is cut back to that. Nothing is cut when
    // no byte went or lseek failed.
    if (written > 0 && start >= 0) {
      int ignored = ::ftruncate(fd.get(), start);
      (void)ignored;
    }
  }
  // An earlier write error is kept, as it is the first cause; close's own counts only without one.
  if (!fd.close() && error == 0) error = errno;
  return error == 0 ? Status::Ok() : Status::IoError(error, name_);
}

Status openErrorLog(ErrorLog& log) { return log.open(); }

std::string formatLogRow(std::string_view file_name,
                         const FileErrorCounts& counts) {
  std::string row(file_name);
  // The order must match the header's columns: Corrupt Data, Frame Length, Call Sign.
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
