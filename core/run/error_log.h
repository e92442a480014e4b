// The error log of a program: one row of damage counts per capture it has
// processed, across runs, in a text file of the current directory.
#ifndef CORE_RUN_ERROR_LOG_H_
#define CORE_RUN_ERROR_LOG_H_

#include <string>
#include <string_view>
#include <vector>

#include "core/capture/damage_reporter.h"
#include "core/files/status.h"

namespace core {

// The log of ORBTAB, VALTAB, FLAGDUMP and ORBSIFT starts with these lines.
const std::vector<std::string>& commonLogHeader();

// The program's log in the current directory: base name of the program's
// own file, then ".LOG" (ORBTAB.LOG ...).
class ErrorLog {
 public:
  explicit ErrorLog(std::string name) : name_(std::move(name)) {}
  // FLAGDUMP.LOG for a program file .../flagdump.
  static ErrorLog forProgram(const char* argv0);
  const std::string& name() const { return name_; }

  // Makes sure the log exists: when no file of its name is found (letter
  // case aside) it is created with `header`; an existing one is untouched.
  // A new log is never seen without its whole header: the header is
  // written to a hidden scratch file that is then renamed into place
  // without replacing anything; when another run placed its log first,
  // that one is taken.
  Status open(const std::vector<std::string>& header = commonLogHeader());
  // Appends one line (CR LF added) in one write; the log is open only for
  // the write. A write that fails (a full device, the file size limit)
  // takes back what it wrote, so that the log only ever holds whole rows.
  Status appendLine(std::string_view line);

 private:
  Status create(const std::vector<std::string>& header);
  std::string name_;
};

Status openErrorLog(ErrorLog& log);
// The common row: the name unchanged, then each count right-aligned in 9.
std::string formatLogRow(std::string_view file_name,
                         const FileErrorCounts& counts);
Status appendLogRow(ErrorLog& log, std::string_view file_name,
                    const FileErrorCounts& counts);

}  // namespace core

#endif  // CORE_RUN_ERROR_LOG_H_
