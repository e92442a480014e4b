// The body of every program's main, so that each main is its texts and one
// call: --help and --version answered first (nothing else is touched then),
// then the process guard installed with the removal of unfinished files,
// the console and the log name made, the run made, and its Status turned
// into the line shown and the exit code.
#ifndef CORE_RUN_PROGRAM_MAIN_H_
#define CORE_RUN_PROGRAM_MAIN_H_

#include <string>
#include <vector>

#include "core/files/status.h"
#include "core/process/program_info.h"

namespace core {

class Console;
class ErrorLog;

using ProgramRun = Status (*)(Console& console, ErrorLog& log,
                              const std::vector<std::string>& args);

// `args` are the arguments after the program's name.
int runProgram(const ProgramInfo& info, int argc, char** argv, ProgramRun run);

}  // namespace core

#endif  // CORE_RUN_PROGRAM_MAIN_H_
