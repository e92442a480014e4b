// ORBTAB: the Whole Orbit Data of a capture as a time-ordered table of
// engineering values.
#include "core/run/program_main.h"
#include "wod/wod_table.h"

// Passes a fixed description of the program, together with wod::runOrbtab as the function that
// does the work, to core::runProgram. Whatever that call returns becomes the exit status, so main
// itself handles neither the arguments nor any errors.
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
  return core::runProgram(kOrbtab, argc, argv, wod::runOrbtab);
}
