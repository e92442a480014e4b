// Writes a new file whole or not at all: created with O_EXCL (never over a
// file, also not one that appears meanwhile), and removed again when a
// write fails or a signal ends the program before it is closed.
#ifndef PLOT_NEW_FILE_H_
#define PLOT_NEW_FILE_H_

#include <string_view>

#include "core/files/status.h"

namespace plot {

core::Status writeNewFile(std::string_view path, std::string_view bytes);

}  // namespace plot

#endif  // PLOT_NEW_FILE_H_
