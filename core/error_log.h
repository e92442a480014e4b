// What the programs share around their own work: the error log (one row of
// damage counts per capture, across runs), the banner, the delimiter
// option, and the input and output prompts with the opening of both files.
#ifndef CORE_ERROR_LOG_H_
#define CORE_ERROR_LOG_H_

#include <string>
#include <string_view>
#include <vector>

#include "core/frame_header.h"
#include "core/status.h"

namespace core {

class CaptureStream;
class Console;
class TextWriter;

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
  Status open(const std::vector<std::string>& header = commonLogHeader());
  // Appends one line (CR LF added); the log is open only for the write.
  Status appendLine(std::string_view line);

 private:
  std::string name_;
};

Status openErrorLog(ErrorLog& log);
// The common row: the name unchanged, then each count right-aligned in 9.
std::string formatLogRow(std::string_view file_name,
                         const FileErrorCounts& counts);
Status appendLogRow(ErrorLog& log, std::string_view file_name,
                    const FileErrorCounts& counts);

// Right-aligns `text` in `width` characters (longer text stays whole).
std::string rightAligned(std::string_view text, size_t width);

// Writes `text` centred on the current line ((80 - length) div 2 blanks in
// front) and ends the line.
void centreLine(Console& console, std::string_view text);

struct Banner {
  std::string title;
  std::string date;
  std::vector<std::string> help_lines;
};

// Clears the screen and shows the banner: title on row 4, date on row 6,
// help lines from row 10, one empty line. ORBTAB and VALTAB then go on with
// readDelimiterOption; the others pass `extra_empty_line`.
void showBanner(Console& console, const Banner& banner, bool extra_empty_line);

enum class FieldDelimiter { kSpace, kComma, kTab };
// The character written between output fields.
char delimiterChar(FieldDelimiter delimiter);

// Decides the delimiter from the first argument (args excludes the program
// name) and shows its line followed by an empty line.
FieldDelimiter readDelimiterOption(Console& console,
                                   const std::vector<std::string>& args);

// Names typed at the prompts are kept to 12 characters.
inline constexpr size_t kFileNameLength = 12;

struct InputFile {
  std::string typed;  // as typed, opened by this name
  std::string found;  // as the directory search returned it
};

// Asks for the input file until one is found; Q or q aborts (own stop).
// Starts the reporter on the found name (counts to 0).
Status promptInputFile(Console& console, DamageReporter& reporter,
                       InputFile* input);
// Asks for an output file name until no file of that name exists.
Status promptOutputFile(Console& console, const InputFile& input,
                        std::string* output);

struct RunFiles {
  InputFile input;
  std::string output;
};

// Both prompts, then opens the capture and creates the output file as a
// new empty file.
Status openRunFiles(Console& console, DamageReporter& reporter,
                    CaptureStream& capture, TextWriter& output,
                    RunFiles* files);

// The start of ORBTAB, VALTAB and FLAGDUMP: the log, the banner, the
// delimiter option (only when `args` is given; the others write one more
// empty line), then openRunFiles. `delimiter` may be null without `args`.
Status startPromptedRun(Console& console, ErrorLog& log, const Banner& banner,
                        const std::vector<std::string>* args,
                        DamageReporter& reporter, CaptureStream& capture,
                        TextWriter& output, FieldDelimiter* delimiter,
                        RunFiles* files);

// An own stop after the output file was created: the file stays as
// created, empty, and is closed like any other.
Status stopWithEmptyOutput(TextWriter& output, const Status& stop);

// Ends a run: shows the status's line, if any, and gives the exit code.
int finishRun(Console& console, const Status& status);

}  // namespace core

#endif  // CORE_ERROR_LOG_H_
