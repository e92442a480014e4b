// The recorder's command line.
#ifndef RECORDER_OPTIONS_H_
#define RECORDER_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace recorder {

struct Options {
  bool serial = false;
  std::string host = "localhost";  // --tcp HOST:PORT
  int port = 8001;
  std::string device;  // --serial DEVICE
  int baud = 9600;     // --baud N
  std::string directory = ".";
  int64_t gap_ms = int64_t{3} * 60 * 1000;  // --gap MINUTES
  std::string archive;                      // --archive DB
  std::string station;                      // --station CALL
};

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kRefuse };
  Action action = Action::kRun;
  Options options;
  std::string refusal;  // for kRefuse: what is wrong, one line
  int exit_code = 0;    // for kRefuse
};

// `args` are the arguments after the program's name. Options take their
// value as the next argument or after "=".
CommandLine parseCommandLine(const std::vector<std::string>& args);

// "localhost:8001" or the device, as the log lines name the TNC.
std::string tncName(const Options& options);

const char* usageText();

}  // namespace recorder

#endif  // RECORDER_OPTIONS_H_
