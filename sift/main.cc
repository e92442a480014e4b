// ORBSIFT: copies the archive-named captures of the current directory that
// hold WOD into WOD/<satellite> and writes each satellite's summary file.
#include <string>
#include <vector>

#include "core/console.h"
#include "core/error_log.h"
#include "core/prompted_run.h"
#include "sift/wod_scan.h"

int main(int argc, char** argv) {
  std::unique_ptr<core::Console> console = core::makeSystemConsole();
  core::ErrorLog log = core::ErrorLog::forProgram(argv[0]);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return core::finishRun(*console, sift::runOrbsift(*console, log, args));
}
