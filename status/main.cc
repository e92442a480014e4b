// FLAGDUMP: the status bytes of every STATUS frame of a capture as
// hexadecimal text beside the frame's UTC time.
#include "core/console.h"
#include "core/error_log.h"
#include "core/program_info.h"
#include "core/prompted_run.h"
#include "status/status_frames.h"

constexpr core::ProgramInfo kFlagdump = {
    .name = "flagdump",
    .arguments = "",
    .about =
        "Writes the status bytes of every STATUS frame of a Microsat capture "
        "in hexadecimal beside the frame's UTC time. It asks for the capture "
        "and for the name of a new table, and takes no arguments.",
    .argument_help = "",
    .reads = "the capture named",
    .writes =
        "the table named (never a file that exists); FLAGDUMP.LOG, one row of "
        "damage counts per capture",
    .prompts = true,
};

int main(int argc, char** argv) {
  if (auto answered = core::answerInfoRequest(kFlagdump, argc, argv))
    return *answered;
  std::unique_ptr<core::Console> console = core::makeSystemConsole();
  core::ErrorLog log = core::ErrorLog::forProgram(argv[0]);
  return core::finishRun(*console, statusdump::runFlagdump(*console, log));
}
