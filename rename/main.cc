// RETITLE: renames every capture of one extension in the current directory
// to its archive name (MMDDhhmm of the first TLM frame, a point, the
// satellite's code).
#include <string>
#include <vector>

#include "core/console.h"
#include "core/error_log.h"
#include "core/prompted_run.h"
#include "rename/archive_renamer.h"

int main(int argc, char** argv) {
  std::unique_ptr<core::Console> console = core::makeSystemConsole();
  core::ErrorLog log = core::ErrorLog::forProgram(argv[0]);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return core::finishRun(*console, renamer::runRetitle(*console, log, args));
}
