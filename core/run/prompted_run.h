// What the programs share around their own work on the screen: the banner
// and the end of every run (finishRun); and for ORBTAB, VALTAB and FLAGDUMP
// the delimiter option, the input and output prompts and PromptedRun,
// which owns the capture, its damage reporter and the output file from the
// prompts to the log row.
#ifndef CORE_RUN_PROMPTED_RUN_H_
#define CORE_RUN_PROMPTED_RUN_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/calib/table_text.h"
#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "core/files/status.h"
#include "core/files/text_file.h"
#include "core/run/error_log.h"
#include "core/run/progress_line.h"
#include "core/run/screen_reporter.h"

namespace core {

class Console;
struct CoefficientTable;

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
Status promptInputFile(Console& console, InputFile* input);
// Asks for an output file name until no file of that name exists.
Status promptOutputFile(Console& console, const InputFile& input,
                        std::string* output);

// One run of ORBTAB, VALTAB or FLAGDUMP over the capture named at the
// prompt. Its steps, in order: start; a first walk over the capture; the
// program's own work between the walks, which may stop the run; finish,
// which runs the second walk and ends with the log row. Every stop after
// start leaves the output file as created, empty, and writes no log row,
// except the end of input in a menu, which removes it. Until the output
// file is closed whole, a signal that ends the program removes it too.
//
// The walks tell the run's progress line how far they are; the first walk
// reads the capture, and the work ends with the run or with endProgress.
class PromptedRun {
 public:
  // `header_capacity`: characters of header text, 30 in ORBTAB, else 80.
  // `clock` times the progress line.
  PromptedRun(Console& console, ErrorLog& log, size_t header_capacity,
              ProgressLine::Clock clock = ProgressLine::monotonicMilliseconds);

  // The log, the banner and one more empty line (FLAGDUMP), then both
  // prompts, the capture opened and the output file created new and empty;
  // the reporter takes up the input file.
  Status start(const Banner& banner);
  // The same with the delimiter option in place of the empty line.
  Status startWithDelimiterOption(const Banner& banner,
                                  const std::vector<std::string>& args);

  // `walk(capture())` from the capture's first byte; then the capture is
  // rewound for the second walk, or closed after a read error, which is
  // returned.
  template <class Walk>
  Status firstWalk(Walk&& walk) {
    progress_.begin(ProgressLine::Doing::kReading, reporter_.fileName());
    walk(capture_);
    return rewindCapture();
  }

  // The end of the run: `second_walk(capture())` over the rewound capture,
  // the capture closed, `write_rest()` (what the table still needs after
  // the walk; it may stop the run), the output file closed and the input
  // file's log row appended.
  template <class SecondWalk, class WriteRest>
  Status finish(SecondWalk&& second_walk, WriteRest&& write_rest) {
    second_walk(capture_);
    Status status = capture_.close();
    if (!status.ok()) return status;
    status = write_rest();
    progress_.end();
    return closeOutputAndLog(status);
  }
  template <class SecondWalk>
  Status finish(SecondWalk&& second_walk) {
    return finish(second_walk, [] { return Status::Ok(); });
  }

  // Loads the coefficient table of the satellite; without a coefficient
  // file the run stops with its message.
  Status loadCoefficients(std::string_view satellite_name,
                          CoefficientTable* table);

  // Own stops: the screen cleared, `message` from column 1 of `row` (a BEL
  // in it rings, an LF ends a line), the output file closed.
  Status stop(int row, std::string_view message);
  // Row 20: a bell and `reason`, an empty line, a bell and
  // "Program Aborted!".
  Status abort(std::string_view reason);
  // Ends the run with `why` (a stop, or an error) and the output file
  // closed; a failed close is reported instead of an own stop. When `why`
  // is the end of input, the output file is removed instead.
  Status stopWithEmptyOutput(const Status& why);

  // The work goes on by writing the output file.
  void beginWriting() {
    progress_.begin(ProgressLine::Doing::kWriting, output_name_);
  }
  // The work stops (for the user, say): row 25 as it was.
  void endProgress() { progress_.end(); }
  ProgressLine& progress() { return progress_; }

  Console& console() { return console_; }
  CaptureStream& capture() { return capture_; }
  // The capture's name as typed, by which it was opened.
  const std::string& captureName() const { return capture_name_; }
  ScreenReporter& reporter() { return reporter_; }
  TextWriter& output() { return output_; }
  FieldDelimiter delimiter() const { return delimiter_; }

 private:
  Status startAfterBanner();
  Status rewindCapture();
  Status closeOutputAndLog(const Status& written);

  Console& console_;
  ErrorLog& log_;
  CaptureStream capture_;
  ScreenReporter reporter_;
  std::string capture_name_;
  std::string output_name_;
  TextWriter output_;
  ProgressLine progress_;
  FieldDelimiter delimiter_ = FieldDelimiter::kSpace;
};

// Ends a program's run: shows the status's line, if any, and gives the
// exit code.
int finishRun(Console& console, const Status& status);

}  // namespace core

#endif  // CORE_RUN_PROMPTED_RUN_H_
