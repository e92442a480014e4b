/*
 * Takes a program from its raw arguments to its exit code: an information request ends it early,
 * otherwise the console and log made here go to the caller's run function, whose Status finishRun
 * turns into the result.
 */
#include "core/run/program_main.h"

#include <memory>

#include "core/console/console.h"
#include "core/files/unfinished_files.h"
#include "core/process/exit_code.h"
#include "core/process/process_guard.h"
#include "core/run/error_log.h"
#include "core/run/prompted_run.h"

namespace core {

int runProgram(const ProgramInfo& info, int argc, char** argv, ProgramRun run) {
  if (auto answered = answerInfoRequest(info, argc, argv)) return *answered;
  process::addCleanupHook(removeUnfinishedFiles);
  std::unique_ptr<Console> console = makeSystemConsole();
  if (console->quit()) return exit_code::kOk;  // at the notice, before a run
  ErrorLog log = ErrorLog::forProgram(argv[0]);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return finishRun(*console, run(*console, log, args));
}

}  // namespace core
