// The satdb command line: `satdb [--db FILE] COMMAND ...`, options and
// paths in any order, each command's answer on standard output and every
// message on standard error. main() hands its arguments here and exits
// with the code returned.
#ifndef ARCHIVE_COMMANDS_H_
#define ARCHIVE_COMMANDS_H_

#include <string>
#include <vector>

namespace archive {

// `args` without the program name.
int runSatdb(const std::vector<std::string>& args);

// The --help text: one usage line per command.
std::string satdbUsage();

}  // namespace archive

#endif  // ARCHIVE_COMMANDS_H_
