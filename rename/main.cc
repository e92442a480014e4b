// RETITLE: renames every capture of one extension in the current directory
// to its archive name (MMDDhhmm of the first TLM frame, a point, the
// satellite's code).
#include "core/run/program_main.h"
#include "rename/archive_renamer.h"

constexpr core::ProgramInfo kRetitle = {
    .name = "retitle",
    .arguments = "[EXT]",
    .about =
        "Renames every capture of this directory named *.EXT (default RAW) to "
        "its archive name: month, day, hour and minute of its first TLM frame, "
        "a point and the satellite's code (16R PACSAT, 17R DOVE, 18R WEBER, "
        "19R LUSAT). A name that is taken is never replaced. It asks nothing.",
    .argument_help =
        "  EXT      the extension to look for (its first three characters)\n",
    .reads = "the captures *.EXT of this directory",
    .writes =
        "the new names; RETITLE.LOG, the old and the new name and the damage "
        "counts of each capture",
    .prompts = false,
};

int main(int argc, char** argv) {
  return core::runProgram(kRetitle, argc, argv, renamer::runRetitle);
}
