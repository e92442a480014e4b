// How an operation of the suite ended: ok, not found (for the caller to
// decide on), or an end of the whole run that main() carries out (the exit
// code and the one line to show, if any).
#ifndef CORE_FILES_STATUS_H_
#define CORE_FILES_STATUS_H_

#include <string>
#include <string_view>

namespace core {

class Status {
 public:
  Status() = default;  // ok
  static Status Ok() { return Status(); }
  // A failed file operation: "I/O error N (meaning): NAME", exit code N.
  static Status IoError(int error_number, std::string_view name);
  // The program's own stop (User ABORT!, a missing coefficient file, ...):
  // its message is already on the screen; exit code 0.
  static Status OwnStop() { return Status(0, ""); }
  // Standard input ended at a prompt or in a menu; exit code 1.
  static Status InputEnded();
  // What was looked for is not there; the caller shows why and stops (as
  // an end of the run it is an own stop).
  static Status NotFound() { return Status(0, "", Kind::kNotFound); }

  bool ok() const { return exit_code_ < 0; }
  bool isNotFound() const { return kind_ == Kind::kNotFound; }
  bool isInputEnded() const { return kind_ == Kind::kInputEnded; }
  int exitCode() const { return ok() ? 0 : exit_code_; }
  // The line to show before the program ends; empty for an own stop.
  const std::string& message() const { return message_; }

 private:
  enum class Kind { kOther, kNotFound, kInputEnded };
  Status(int code, std::string message, Kind kind = Kind::kOther)
      : exit_code_(code), message_(std::move(message)), kind_(kind) {}
  int exit_code_ = -1;
  std::string message_;
  Kind kind_ = Kind::kOther;
};

}  // namespace core

#endif  // CORE_FILES_STATUS_H_
