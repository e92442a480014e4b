// How an archive operation ended: ok, or the exit code the run ends with
// and the one line that says why.
#ifndef ARCHIVE_STORE_OUTCOME_H_
#define ARCHIVE_STORE_OUTCOME_H_

#include <string>
#include <utility>

namespace archive {

class Outcome {
 public:
  Outcome() = default;
  static Outcome Ok() { return Outcome(); }
  static Outcome Fail(int exit_code, std::string message) {
    Outcome outcome;
    outcome.exit_code_ = exit_code;
    outcome.message_ = std::move(message);
    return outcome;
  }
  bool ok() const { return exit_code_ == 0; }
  int exitCode() const { return exit_code_; }
  const std::string& message() const { return message_; }

 private:
  int exit_code_ = 0;
  std::string message_;
};

}  // namespace archive

#endif  // ARCHIVE_STORE_OUTCOME_H_
