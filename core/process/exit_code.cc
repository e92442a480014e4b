/*
 * Builds the line shown for a failed file operation; an errno of 0 appears as 5, through
 * fileError.
 */
#include "core/process/exit_code.h"

#include <cstring>

namespace core::exit_code {

std::string ioErrorLine(int error_number, std::string_view name) {
  const int code = fileError(error_number);
  return "I/O error " + std::to_string(code) + " (" + std::strerror(code) +
         "): " + std::string(name);
}

}  // namespace core::exit_code
