// VALTAB: the TLM frames of a capture, all channels or up to 16 chosen in
// menus, converted to engineering units as a table with one row per frame.
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/error_log.h"
#include "core/prompted_run.h"
#include "tlm/telemetry_table.h"

int main(int argc, char** argv) {
  std::unique_ptr<core::Console> console = core::makeSystemConsole();
  core::ErrorLog log = core::ErrorLog::forProgram(argv[0]);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return core::finishRun(*console, tlm::runValtab(*console, log, args));
}
