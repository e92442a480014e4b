#include "core/error_log.h"

#include <unistd.h>

#include "core/capture_stream.h"
#include "core/console.h"
#include "core/dos_files.h"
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

std::string rightAligned(std::string_view text, size_t width) {
  std::string out;
  if (text.size() < width) out.assign(width - text.size(), ' ');
  out.append(text);
  return out;
}

std::string formatLogRow(std::string_view file_name,
                         const FileErrorCounts& counts) {
  std::string row(file_name);
  for (uint32_t count :
       {counts.corrupt_data, counts.frame_length, counts.call_sign}) {
    row += rightAligned(std::to_string(count), 9);
  }
  return row;
}

Status appendLogRow(ErrorLog& log, std::string_view file_name,
                    const FileErrorCounts& counts) {
  return log.appendLine(formatLogRow(file_name, counts));
}

void centreLine(Console& console, std::string_view text) {
  text = text.substr(0, kScreenColumns);
  console.write(std::string((kScreenColumns - text.size()) / 2, ' '));
  console.writeLine(text);
}

void showBanner(Console& console, const Banner& banner, bool extra_empty_line) {
  console.clearScreen();
  console.moveTo(4, 1);
  centreLine(console, banner.title);
  console.endLine();
  centreLine(console, banner.date);
  console.moveTo(10, 1);
  for (const std::string& line : banner.help_lines) console.writeLine(line);
  console.endLine();
  if (extra_empty_line) console.endLine();
}

char delimiterChar(FieldDelimiter delimiter) {
  switch (delimiter) {
    case FieldDelimiter::kComma:
      return ',';
    case FieldDelimiter::kTab:
      return '\t';
    case FieldDelimiter::kSpace:
      break;
  }
  return ' ';
}

FieldDelimiter readDelimiterOption(Console& console,
                                   const std::vector<std::string>& args) {
  FieldDelimiter delimiter = FieldDelimiter::kSpace;
  const char* line = "Using space delimited fields.";
  if (!args.empty()) {
    const std::string& option = args[0];
    if (option == "/c" || option == "/C") {
      delimiter = FieldDelimiter::kComma;
      line = "Using Comma Delimited Fields.";
    } else if (option == "/t" || option == "/T") {
      delimiter = FieldDelimiter::kTab;
      line = "Using Tab Delimited Fields.";
    } else {
      line =
          "Invalid Command Line prompt.  /c or /t only.  Using default setting";
    }
  }
  console.writeLine(line);
  console.endLine();
  return delimiter;
}

namespace {

bool readName(Console& console, std::string* name) {
  if (!console.readLine(name)) return false;
  if (name->size() > kFileNameLength) name->resize(kFileNameLength);
  return true;
}

}  // namespace

Status promptInputFile(Console& console, DamageReporter& reporter,
                       InputFile* input) {
  for (;;) {
    console.write("Input File Name:   ");
    if (!readName(console, &input->typed)) return Status::InputEnded();
    if (input->typed == "Q" || input->typed == "q") {
      console.bell();
      console.writeLine("User ABORT!");
      return Status::OwnStop();
    }
    if (findFirstFile(input->typed, &input->found)) break;
    console.clearScreen();
    console.bell();
    console.writeLine(input->typed +
                      " not found!  Enter file name again or Q to quit");
    console.moveTo(22, 1);
  }
  reporter.startFile(input->found);
  return Status::Ok();
}

Status promptOutputFile(Console& console, const InputFile& input,
                        std::string* output) {
  for (;;) {
    console.write("Output File Name:  ");
    if (!readName(console, output)) return Status::InputEnded();
    std::string existing;
    if (!findFirstFile(*output, &existing)) return Status::Ok();
    console.clearScreen();
    console.bell();
    console.writeLine(*output + " already exists!  Try again");
    console.moveTo(22, 1);
    console.writeLine("Input File Name:   " + input.typed);
  }
}

Status openRunFiles(Console& console, DamageReporter& reporter,
                    CaptureStream& capture, TextWriter& output,
                    RunFiles* files) {
  Status status = promptInputFile(console, reporter, &files->input);
  if (!status.ok()) return status;
  status = promptOutputFile(console, files->input, &files->output);
  if (!status.ok()) return status;
  status = capture.open(files->input.typed);
  if (!status.ok()) return status;
  return output.createNew(files->output);
}

Status startPromptedRun(Console& console, ErrorLog& log, const Banner& banner,
                        const std::vector<std::string>* args,
                        DamageReporter& reporter, CaptureStream& capture,
                        TextWriter& output, FieldDelimiter* delimiter,
                        RunFiles* files) {
  Status status = openErrorLog(log);
  if (!status.ok()) return status;
  showBanner(console, banner, args == nullptr);
  if (args != nullptr) *delimiter = readDelimiterOption(console, *args);
  return openRunFiles(console, reporter, capture, output, files);
}

Status stopWithEmptyOutput(TextWriter& output, const Status& stop) {
  Status closed = output.close();
  return closed.ok() ? stop : closed;
}

int finishRun(Console& console, const Status& status) {
  if (!status.message().empty()) console.writeLine(status.message());
  return status.exitCode();
}

}  // namespace core
