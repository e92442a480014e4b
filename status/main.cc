// FLAGDUMP: the status bytes of every STATUS frame of a capture as
// hexadecimal text beside the frame's UTC time.
#include <string>
#include <vector>

#include "core/console/console.h"
#include "core/run/error_log.h"
#include "core/run/program_main.h"
#include "status/status_table.h"

// Designated initializers must follow the order in which ProgramInfo declares its members, so a
// new entry goes in at its declared place and not simply at the end.
constexpr core::ProgramInfo kFlagdump = {
    .name = "flagdump",
    .arguments = "",
    .about =
        "Writes the status bytes of every STATUS frame of a Microsat capture "
        "in hexadecimal beside the frame's UTC time. It asks for the capture "
        "and for the name of a new table, and takes no arguments.",
    .argument_help = "",
    .reads = "the capture named",
    .writes =
        "the table named (never a file that exists); FLAGDUMP.LOG, one row of "
        "damage counts per capture",
    .prompts = true,
};

// The lambda passes on the console and log it is given and returns runFlagdump's status; the
// argument vector stays unnamed because this program takes no arguments.
int main(int argc, char** argv) {
  return core::runProgram(kFlagdump, argc, argv,
                          [](core::Console& console, core::ErrorLog& log,
                             const std::vector<std::string>&) {
                            return statusdump::runFlagdump(console, log);
                          });
}
