// ORBTAB: the Whole Orbit Data of a capture as a time-ordered table of
// engineering values.
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/error_log.h"
#include "core/program_info.h"
#include "core/prompted_run.h"
#include "wod/wod_table.h"

constexpr core::ProgramInfo kOrbtab = {
    .name = "orbtab",
    .arguments = core::kDelimiterArguments,
    .about =
        "Writes the Whole Orbit Data (WOD) of a Microsat capture as a table in "
        "engineering units, sorted by spacecraft time, repeated times dropped. "
        "It asks for the capture and for the name of a new table.",
    .argument_help = core::kDelimiterArgumentHelp,
    .reads = core::kReadsCaptureAndCoefficients,
    .writes =
        "the table named (never a file that exists); ORBTAB.LOG, one row of "
        "damage counts per capture",
    .prompts = true,
};

int main(int argc, char** argv) {
  if (auto answered = core::answerInfoRequest(kOrbtab, argc, argv))
    return *answered;
  std::unique_ptr<core::Console> console = core::makeSystemConsole();
  core::ErrorLog log = core::ErrorLog::forProgram(argv[0]);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return core::finishRun(*console, wod::runOrbtab(*console, log, args));
}
