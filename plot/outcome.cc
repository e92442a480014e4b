/*
 * Builds the outcomes that need text put together: a rejected table's line, and a file status
 * carried over with its code and message.
 */
#include "plot/outcome.h"

namespace plot {

Outcome Outcome::NotTable(std::string_view name, std::string_view why) {
  return Failure(kExitNotTable,
                 std::string(name) +
                     ": not a table of ORBTAB or VALTAB: " + std::string(why));
}

Outcome Outcome::From(const core::Status& status) {
  if (status.ok()) return Ok();
  return Failure(status.exitCode(), status.message());
}

}  // namespace plot
