/*
 * Keeps a log that gathers one row per file across runs. ErrorLog::open comes first: it creates a
 * missing log with its header, or takes over the spelling of the one it finds. appendLine then
 * opens, writes and closes for each line, so no handle is held between rows.
 */
#include "core/error_log.h"

#include "core/dos_files.h"
#include "core/table_text.h"
#include "core/text_file.h"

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

// The base name arrives in upper case and without extension; a program file orbsift_test gives
// ORBSIFT_.LOG.
ErrorLog ErrorLog::forProgram(const char* argv0) {
  // Kept to a DOS name, so the ".LOG" always stays.
  return ErrorLog(programBaseName(argv0).substr(0, 8) + ".LOG");
}

Status ErrorLog::open(const std::vector<std::string>& header) {
  std::string found;
  if (findFirstFile(name_, &found)) {
    // The search returns a bare name, so the directory is put back in front.
    name_ = std::string(directoryPart(name_)) + found;
    return Status::Ok();
  }
  TextWriter writer;
  Status status = writer.createNew(name_);
  if (!status.ok()) return status;
  for (const std::string& line : header) writer.writeLine(line);
  return writer.close();
}

Status ErrorLog::appendLine(std::string_view line) {
  TextWriter writer;
  Status status = writer.openAppend(name_);
  if (!status.ok()) return status;
  writer.writeLine(line);
  return writer.close();
}

Status openErrorLog(ErrorLog& log) { return log.open(); }

std::string formatLogRow(std::string_view file_name,
                         const FileErrorCounts& counts) {
  std::string row(file_name);
  for (uint32_t count :
       {counts.corrupt_data, counts.frame_length, counts.call_sign}) {
    // A count from 1000000000 up has ten digits and makes the row one character longer.
    row += rightAligned(std::to_string(count), 9);
  }
  return row;
}

Status appendLogRow(ErrorLog& log, std::string_view file_name,
                    const FileErrorCounts& counts) {
  return log.appendLine(formatLogRow(file_name, counts));
}

}  // namespace core
