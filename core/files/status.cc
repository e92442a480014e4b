/*
 * Builds the ending statuses that need exit_code: a failed file call's from its errno value, the
 * end of input's from fixed values.
 */
#include "core/files/status.h"

#include "core/process/exit_code.h"

namespace core {

Status Status::IoError(int error_number, std::string_view name) {
  return Status(exit_code::fileError(error_number),
                exit_code::ioErrorLine(error_number, name));
}

Status Status::InputEnded() {
  return Status(exit_code::kInputEnded,
                "Input ended: no more keys or lines to read.",
                Kind::kInputEnded);
}

}  // namespace core
