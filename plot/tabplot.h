// TABPLOT: draws a table of ORBTAB or VALTAB as an SVG picture. The table
// is read twice, each time as a stream: first for the time span and the
// usual interval between rows, then to reduce the rows to pixel columns.
#ifndef PLOT_TABPLOT_H_
#define PLOT_TABPLOT_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "plot/outcome.h"

namespace plot {

// The table's name that means standard input.
inline constexpr std::string_view kStandardInput = "-";

struct Options {
  std::string table;
  std::string output;    // empty: beside the table, extension .SVG
  std::string channels;  // empty: every channel
  int width = 0;         // 0: the default
  int height = 0;        // 0: as high as the panels need
};

enum class Action { kRun, kHelp, kVersion, kRefuse };

struct CommandLine {
  Action action = Action::kRefuse;
  Options options;
  Outcome refusal;  // for kRefuse
};

// `args` without the program's name.
CommandLine parseCommandLine(const std::vector<std::string>& args);
const char* usageText();

// The channels that `list` names ("1,3", "2-5", "Bat 1 V", titles matched
// without regard to case), as indexes into `titles`, in the list's order
// and each once. False with *why when an item names no channel.
bool selectChannels(const std::vector<std::string>& titles,
                    std::string_view list, std::vector<size_t>* chosen,
                    std::string* why);

// The picture's default name: the table's, its extension (if any) made
// ".SVG", in the table's directory.
std::string pictureNameFor(std::string_view table);

// The whole run. Rows that cannot be read are named on `diagnostics` as
// "TABLE:LINE: why", and their count after them.
Outcome runTabplot(const Options& options, std::FILE* diagnostics);

}  // namespace plot

#endif  // PLOT_TABPLOT_H_
