/*
 * Moves the cursor as it blanks, leaving it on the last row given.
 */
#include "core/console/clear_rows.h"

#include "core/console/console.h"

namespace core {

void clearRows(Console& console, std::initializer_list<int> rows) {
  for (int row : rows) {
    console.moveTo(row, 1);
    console.clearToEndOfLine();
  }
}

}  // namespace core
