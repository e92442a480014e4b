// TABPLOT: a table of ORBTAB or VALTAB as an SVG picture.
#include <cstdio>
#include <string>
#include <vector>

#include "core/process/program_info.h"
#include "plot/tabplot.h"

// Help and version requests return the result of writing their text, and a refused command line
// returns its own exit code with a hint on standard error. Only kRun leaves the switch.
int main(int argc, char** argv) {
  plot::CommandLine line =
      plot::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.action) {
    case plot::Action::kHelp:
      return core::writeAnswer(plot::usageText());
    case plot::Action::kVersion:
      return core::writeAnswer(core::versionText("tabplot"));
    case plot::Action::kRefuse:
      std::fprintf(stderr, "%s\nTry 'tabplot --help'.\n",
                   line.refusal.message().c_str());
      return line.refusal.exitCode();
    case plot::Action::kRun:
      break;
  }
  plot::Outcome outcome = plot::runTabplot(line.options, stderr);
  // A successful run prints nothing here, and its exit code is 0.
  if (!outcome.ok()) std::fprintf(stderr, "%s\n", outcome.message().c_str());
  return outcome.exitCode();
}
