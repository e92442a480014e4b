// Blanks whole screen rows: the rows a file's messages stand on, cleared
// before the next file of a directory scan.
#ifndef CORE_CONSOLE_CLEAR_ROWS_H_
#define CORE_CONSOLE_CLEAR_ROWS_H_

#include <initializer_list>

namespace core {

class Console;

// Clears each row from column 1 to its end.
void clearRows(Console& console, std::initializer_list<int> rows);

}  // namespace core

#endif  // CORE_CONSOLE_CLEAR_ROWS_H_
