// ORBSIFT: copies the archive-named captures of the current directory that
// hold WOD into WOD/<satellite> and writes each satellite's summary file.
#include "core/run/program_main.h"
#include "sift/wod_scan.h"

constexpr core::ProgramInfo kOrbsift = {
    .name = "orbsift",
    .arguments = "[EXT]",
    .about =
        "Copies every capture of this directory named *.EXT (default ??R, the "
        "archive names) that holds Whole Orbit Data into WOD/PACSAT, WOD/LUSAT "
        "or WOD/WEBER, and lists each one with its WOD channels in that "
        "directory's summary file. It asks nothing.",
    .argument_help =
        "  EXT      the extension to look for (its first three characters)\n",
    .reads = "the captures *.EXT of this directory",
    .writes =
        "WOD/<satellite>/ with the copies and <satellite>.SUM; ORBSIFT.LOG, "
        "one row of damage counts per capture",
    .prompts = false,
};

int main(int argc, char** argv) {
  return core::runProgram(kOrbsift, argc, argv, sift::runOrbsift);
}
