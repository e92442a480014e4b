// The answers every program gives before it does anything else: its usage
// for --help, -h or /?, and its version for --version, as the first
// argument. Either goes to standard output, and the program then ends with
// exit code 0 without touching the screen, the terminal or any file. An
// answer that cannot be written whole (standard output on a full disk, or
// /dev/full) is said in one line on standard error, "I/O error 28 (No
// space left on device): standard output", and the exit code is that
// error number.
#ifndef CORE_PROCESS_PROGRAM_INFO_H_
#define CORE_PROCESS_PROGRAM_INFO_H_

#include <optional>
#include <string>
#include <string_view>

namespace core {

// Texts are single paragraphs, wrapped when shown, except argument_help.
struct ProgramInfo {
  const char* name;       // as the command is typed: "orbtab"
  const char* arguments;  // the usage line after the name; may be empty
  const char* about;      // what the program does
  // One line ending in '\n' per argument; may be empty.
  const char* argument_help;
  const char* reads;
  const char* writes;
  // It reads answers from standard input, so their end is an exit code.
  bool prompts;
};

// What ORBTAB and VALTAB share.
inline constexpr char kDelimiterArguments[] = "[/c | /t]";
inline constexpr char kDelimiterArgumentHelp[] =
    "  /c, /C   comma delimited fields\n"
    "  /t, /T   tab delimited fields (space delimited without an argument)\n";
inline constexpr char kReadsCaptureAndCoefficients[] =
    "the capture named; the satellite's coefficient file in this directory "
    "(named like the satellite, else PACCOEF, LUCOEF or WEBCOEF)";

// The suite's version: one place, the build's project version.
const char* suiteVersion();

// The help ends with the line "See man NAME".
std::string helpText(const ProgramInfo& info);
// "NAME (Microsat telemetry tools) VERSION" and a line end.
std::string versionText(std::string_view name);

// Writes an answer to standard output and gives the exit code: 0, or the
// error number of the failed write after its line on standard error.
int writeAnswer(std::string_view answer);

// When the first argument asks for help or the version: writes the answer
// and gives the exit code. Nothing otherwise (every other argument, or
// none, is the program's own).
std::optional<int> answerInfoRequest(const ProgramInfo& info, int argc,
                                     char** argv);

}  // namespace core

#endif  // CORE_PROCESS_PROGRAM_INFO_H_
