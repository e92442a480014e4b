// The full screen of the system console (see AnsiConsole in
// core/console/console.h): VT100 sequences over a kept picture of 80 x 25
// cells, drawn again whole after a resize and after Ctrl-Z and fg; a
// notice stands in its place while the window is too small, and Q there
// quits. A window taller than 25 rows scrolls rows 1 to 25 only; row 25
// may hold a progress line beside the picture.
#ifndef CORE_CONSOLE_ANSI_CONSOLE_H_
#define CORE_CONSOLE_ANSI_CONSOLE_H_

#include <memory>

#include "core/console/console.h"

namespace core {

// With `wait_for_room`, waits with the notice up until the window is large
// enough, or the user quits.
std::unique_ptr<Console> makeAnsiConsole(bool colour, bool wait_for_room);

}  // namespace core

#endif  // CORE_CONSOLE_ANSI_CONSOLE_H_
