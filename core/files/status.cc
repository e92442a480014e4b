#include "core/files/status.h"

#include <cstring>

namespace core {

Status Status::IoError(int error_number, std::string_view name) {
  // errno 0 would read as success to the shell; a failure never exits 0.
  int code = error_number > 0 && error_number < 256 ? error_number : 5;
  std::string line = "I/O error " + std::to_string(code) + " (" +
                     std::strerror(code) + "): " + std::string(name);
  return Status(code, std::move(line));
}

Status Status::InputEnded() {
  return Status(1, "Input ended: no more keys or lines to read.",
                Kind::kInputEnded);
}

}  // namespace core
