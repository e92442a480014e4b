// How a run of TABPLOT ended: ok, or the exit code and the one line that
// main() writes to standard error.
#ifndef PLOT_OUTCOME_H_
#define PLOT_OUTCOME_H_

#include <string>
#include <string_view>

#include "core/files/status.h"

namespace plot {

// Exit codes beside 0 and the errno of a failed file operation, taken from
// sysexits.h so that scripts can tell them apart.
inline constexpr int kExitUsage = 64;     // a bad command line
inline constexpr int kExitNotTable = 65;  // the input is not such a table
inline constexpr int kExitNoInput = 66;   // the input is not a regular file

class Outcome {
 public:
  Outcome() = default;  // ok
  static Outcome Ok() { return Outcome(); }
  static Outcome Failure(int exit_code, std::string line) {
    return Outcome(exit_code, std::move(line));
  }
  static Outcome Usage(std::string_view why) {
    return Failure(kExitUsage, "tabplot: " + std::string(why));
  }
  // "NAME: not a table of ORBTAB or VALTAB: WHY".
  static Outcome NotTable(std::string_view name, std::string_view why);
  // The suite's "I/O error N (meaning): NAME" with exit code N.
  static Outcome From(const core::Status& status);

  bool ok() const { return exit_code_ == 0; }
  int exitCode() const { return exit_code_; }
  const std::string& message() const { return message_; }

 private:
  Outcome(int code, std::string message)
      : exit_code_(code), message_(std::move(message)) {}
  int exit_code_ = 0;
  std::string message_;
};

}  // namespace plot

#endif  // PLOT_OUTCOME_H_
