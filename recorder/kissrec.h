// KISSREC's run: the checks of what the command line names (each refusal
// one line with its exit code in brackets), then the recorder on the real
// clock with the signal pipe, until a signal stops it.
#ifndef RECORDER_KISSREC_H_
#define RECORDER_KISSREC_H_

#include <optional>
#include <string>

#include "recorder/options.h"
#include "recorder/tnc_link.h"

namespace recorder {

struct Refusal {
  int exit_code = 0;
  std::string message;  // without the program's name and the code
};

// The TNC the options name: a host that resolves (else 68), a serial
// device that exists and is a terminal (else 66), a known rate (else 64).
// The serial line is opened once to see that, and closed again.
std::optional<Refusal> findTnc(const Options& options, TncTarget* target);

// A directory the recorder can create files in; else the errno.
std::optional<Refusal> checkDirectory(const std::string& directory);

// The whole program, from its arguments to its exit code.
int kissrecMain(int argc, char** argv);

}  // namespace recorder

#endif  // RECORDER_KISSREC_H_
