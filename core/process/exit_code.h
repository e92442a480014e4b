// The exit codes of every program of the suite, in one table.
//
//   0          a normal run, and the programs' own stops (User ABORT!, no
//              coefficient file, no WOD channel list)
//   1          standard input ended at a prompt or in a menu
//   errno      a failed file operation: the system's error number, shown
//              as "I/O error N (meaning): NAME" (2, 13, 17, 28 ...)
//   64 .. 78   the sysexits codes, for what is not a file operation
//   128 + N    ended by signal N
//
// The sysexits range overlaps errno values 64 to 78 (ENONET to EREMCHG on
// Linux: network, STREAMS and remote-file errors). No file operation of
// the suite returns one of those, so a code in that range always means the
// sysexits reason below, never an errno.
#ifndef CORE_PROCESS_EXIT_CODE_H_
#define CORE_PROCESS_EXIT_CODE_H_

#include <string>
#include <string_view>

namespace core::exit_code {

inline constexpr int kOk = 0;
inline constexpr int kInputEnded = 1;
inline constexpr int kUsage = 64;         // a bad command line
inline constexpr int kDataError = 65;     // input that is not what it must be
inline constexpr int kNoInput = 66;       // an input missing or unusable
inline constexpr int kNoHost = 68;        // a host name that does not resolve
inline constexpr int kUnavailable = 69;   // a service that cannot be reached
inline constexpr int kTempFail = 75;      // try again later (a timeout)
inline constexpr int kNoPermission = 77;  // refused: a password, a role

// The code of a failed file operation: its errno, or EIO (5) where that
// is 0 (which would read as success) or beyond what an exit code holds.
constexpr int fileError(int error_number) {
  return error_number > 0 && error_number < 256 ? error_number : 5;
}
// Its one line: "I/O error N (meaning): NAME", N as fileError gives it.
std::string ioErrorLine(int error_number, std::string_view name);

// The code of a run that signal `signal_number` ended.
constexpr int signalled(int signal_number) { return 128 + signal_number; }

}  // namespace core::exit_code

#endif  // CORE_PROCESS_EXIT_CODE_H_
