// FLAGDUMP: the status bytes of every STATUS frame of a capture as
// hexadecimal text beside the frame's UTC time.
#include "core/console.h"
#include "core/error_log.h"
#include "core/prompted_run.h"
#include "status/status_frames.h"

int main(int, char** argv) {
  std::unique_ptr<core::Console> console = core::makeSystemConsole();
  core::ErrorLog log = core::ErrorLog::forProgram(argv[0]);
  return core::finishRun(*console, statusdump::runFlagdump(*console, log));
}
