// ORBTAB: the Whole Orbit Data of a capture as a time-ordered table of
// engineering values.
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/error_log.h"
#include "core/prompted_run.h"
#include "wod/wod_table.h"

int main(int argc, char** argv) {
  std::unique_ptr<core::Console> console = core::makeSystemConsole();
  core::ErrorLog log = core::ErrorLog::forProgram(argv[0]);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return core::finishRun(*console, wod::runOrbtab(*console, log, args));
}
