// VALTAB: the TLM frames of a capture, all channels or up to 16 chosen in
// menus, converted to engineering units as a table with one row per frame.
#include "core/run/program_main.h"
#include "tlm/telemetry_table.h"

constexpr core::ProgramInfo kValtab = {
    .name = "valtab",
    .arguments = core::kDelimiterArguments,
    .about =
        "Writes the housekeeping telemetry (TLM frames) of a Microsat capture "
        "as a table in engineering units, one row per frame: all channels, or "
        "up to 16 chosen in menus. It asks for the capture and for the name of "
        "a new table.",
    .argument_help = core::kDelimiterArgumentHelp,
    .reads = core::kReadsCaptureAndCoefficients,
    .writes =
        "the table named (never a file that exists); VALTAB.LOG, one row of "
        "damage counts per capture",
    .prompts = true,
};

int main(int argc, char** argv) {
  return core::runProgram(kValtab, argc, argv, tlm::runValtab);
}
