/*
 * Carries a run through its screen dialogue and file handling. Both start methods open the log
 * before the screen is touched, then share startAfterBanner, which prompts for the names, opens
 * the capture and creates the output. Each step hands back a Status, and the first failing one
 * ends the sequence. stop, abort and a failed write go through stopWithEmptyOutput, which settles
 * what becomes of the output file, and finishRun turns the final Status into a line and an exit
 * code.
 */
#include "core/run/prompted_run.h"

#include <utility>

#include "core/calib/coefficients.h"
#include "core/console/console.h"
#include "core/files/dos_files.h"

namespace core {

void centreLine(Console& console, std::string_view text) {
  // The cut comes first because the subtraction below is unsigned and would wrap for a longer
  // text. A text of 20 characters gets (80 - 20) / 2 = 30 blanks.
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

FieldDelimiter readDelimiterOption(Console& console,
                                   const std::vector<std::string>& args) {
  // Space stays the choice both without an argument and with an unrecognised first one; only the
  // line shown differs. Later arguments are not looked at.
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

Status promptInputFile(Console& console, InputFile* input) {
  for (;;) {
    console.write("Input File Name:   ");
    if (!console.readLine(&input->typed, kFileNameLength)) {
      return readEnded(console);
    }
    // Tested before the directory search, so a file named just Q cannot be picked here.
    if (input->typed == "Q" || input->typed == "q") {
      console.bell();
      console.writeLine("User ABORT!");
      return Status::OwnStop();
    }
    if (findFirstFile(input->typed, &input->found)) return Status::Ok();
    console.clearScreen();
    console.bell();
    console.writeLine(input->typed +
                      " not found!  Enter file name again or Q to quit");
    console.moveTo(22, 1);
  }
}

Status promptOutputFile(Console& console, const InputFile& input,
                        std::string* output) {
  for (;;) {
    console.write("Output File Name:  ");
    if (!console.readLine(output, kFileNameLength)) return readEnded(console);
    std::string existing;
    // Here a failed search is the success: the name is free. What the search found is not used.
    if (!findFirstFile(*output, &existing)) return Status::Ok();
    console.clearScreen();
    console.bell();
    console.writeLine(*output + " already exists!  Try again");
    console.moveTo(22, 1);
    // The clear wiped the earlier prompt, so the input name is put back above the next question.
    console.writeLine("Input File Name:   " + input.typed);
  }
}

PromptedRun::PromptedRun(Console& console, ErrorLog& log,
                         size_t header_capacity, ProgressLine::Clock clock)
    : console_(console),
      log_(log),
      capture_(header_capacity),
      reporter_(console),
      progress_(console, std::move(clock)) {
  capture_.setProgressObserver(&progress_);
}

Status PromptedRun::start(const Banner& banner) {
  Status status = openErrorLog(log_);
  if (!status.ok()) return status;
  showBanner(console_, banner, /*extra_empty_line=*/true);
  return startAfterBanner();
}

Status PromptedRun::startWithDelimiterOption(
    const Banner& banner, const std::vector<std::string>& args) {
  Status status = openErrorLog(log_);
  if (!status.ok()) return status;
  showBanner(console_, banner, /*extra_empty_line=*/false);
  delimiter_ = readDelimiterOption(console_, args);
  return startAfterBanner();
}

Status PromptedRun::startAfterBanner() {
  InputFile input;
  Status status = promptInputFile(console_, &input);
  if (!status.ok()) return status;
  reporter_.startFile(input.found);
  status = promptOutputFile(console_, input, &output_name_);
  if (!status.ok()) return status;
  capture_name_ = input.typed;
  status = capture_.open(input.typed);
  if (!status.ok()) return status;
  // Created last, so that a stopped prompt or a capture that fails to open leaves no new output
  // file behind.
  return output_.createNew(output_name_);
}

Status PromptedRun::rewindCapture() {
  // A read error during the walk comes to light here, since firstWalk takes no result from the
  // walk itself.
  if (!capture_.status().ok()) return capture_.close();
  return capture_.rewind();
}

Status PromptedRun::loadCoefficients(std::string_view satellite_name,
                                     CoefficientTable* table) {
  // The qualifier is needed: the member of the same name hides the free function, and without it
  // this would call itself.
  Status status = core::loadCoefficients(satellite_name, table);
  if (status.isNotFound()) {
    return abort(
        "Could not find the file with the decoding equation coeficients!");
  }
  if (!status.ok()) return stopWithEmptyOutput(status);
  return status;
}

Status PromptedRun::stop(int row, std::string_view message) {
  console_.clearScreen();
  console_.moveTo(row, 1);
  console_.write(message);
  return stopWithEmptyOutput(Status::OwnStop());
}

Status PromptedRun::abort(std::string_view reason) {
  return stop(20, "\a" + std::string(reason) + "\n\n\aProgram Aborted!\n");
}

Status PromptedRun::stopWithEmptyOutput(const Status& why) {
  if (why.isInputEnded()) {
    output_.discard();
    return why;
  }
  Status closed = output_.close();
  return closed.ok() ? why : closed;
}

Status PromptedRun::closeOutputAndLog(const Status& written) {
  if (!written.ok()) return stopWithEmptyOutput(written);
  Status status = output_.close();
  if (!status.ok()) return status;
  // The log row waits for a close that succeeded, so a table that failed to reach its file gets no
  // row.
  return appendLogRow(log_, reporter_.fileName(), reporter_.counts());
}

int finishRun(Console& console, const Status& status) {
  if (!status.message().empty()) console.writeLine(status.message());
  return status.exitCode();
}

}  // namespace core
