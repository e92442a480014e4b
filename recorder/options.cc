/*
 * Turns the arguments into a CommandLine in one walk over them, followed by checks of how the
 * options combine. Values are checked as they are read, and the first problem returns through
 * refuse, which builds a fresh CommandLine with the message and the exit code, so nothing parsed
 * so far reaches the caller. No host or device is looked up here. tncName and usageText supply the
 * text for log lines and --help.
 */
#include "recorder/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/process/exit_code.h"

namespace recorder {
namespace {

// A week in minutes, 10080, which becomes 604800000 in gap_ms.
constexpr double kLongestGapMinutes = 7 * 24 * 60;

CommandLine refuse(std::string why, int code = core::exit_code::kUsage) {
  CommandLine line;
  line.action = CommandLine::Action::kRefuse;
  line.refusal = std::move(why);
  line.exit_code = code;
  return line;
}

// Takes digits only, so signs, spaces and an empty text are refused. The limit of nine digits
// keeps the value at 999999999 or less, which fits an int and cannot overflow strtol; it also
// refuses longer numbers that merely have leading zeros.
std::optional<long> wholeNumber(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::strtol(text.c_str(), nullptr, 10);
}

// HOST:PORT, the host of an IPv6 address in brackets.
bool splitHostPort(const std::string& text, std::string* host,
                   std::string* port) {
  size_t colon = 0;
  // With "[::1]:8001" close is 4 and the colon must be at 5, which gives host "::1" and port
  // "8001".
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() ||
        text[close + 1] != ':') {
      return false;
    }
    *host = text.substr(1, close - 1);
    colon = close + 1;
  } else {
    // The last colon splits, so "::1:8001" without brackets also gives host "::1".
    colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    *host = text.substr(0, colon);
  }
  *port = text.substr(colon + 1);
  // An empty port passes here; wholeNumber refuses it in the caller.
  return !host->empty();
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  Options& options = line.options;
  bool tcp_given = false;
  bool baud_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Help and version win over whatever follows them, but not over an error in an earlier
    // argument. The checks after the loop are skipped.
    if (name == "--help" || name == "-h") {
      line.action = CommandLine::Action::kHelp;
      return line;
    }
    if (name == "--version") {
      line.action = CommandLine::Action::kVersion;
      return line;
    }
    // Splits at the first '=', so a value may hold more of them. "--dir=" gives an empty value,
    // not a missing one, and is refused by the option's own check.
    const size_t equals = name.find('=');
    if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    const bool known = name == "--tcp" || name == "--serial" ||
                       name == "--baud" || name == "--dir" || name == "--gap" ||
                       name == "--archive" || name == "--station";
    if (!known) return refuse("unknown argument: " + args[i]);
    if (!value) {
      if (i + 1 == args.size()) return refuse(name + " needs a value");
      value = args[++i];
    }
    if (name == "--tcp") {
      std::string port;
      if (!splitHostPort(*value, &options.host, &port)) {
        return refuse("--tcp takes HOST:PORT, not " + *value);
      }
      const std::optional<long> number = wholeNumber(port);
      if (!number || *number < 1 || *number > 65535) {
        return refuse("port out of range (1 to 65535): " + port);
      }
      options.port = static_cast<int>(*number);
      tcp_given = true;
    } else if (name == "--serial") {
      if (value->empty()) return refuse("--serial needs a device");
      options.serial = true;
      options.device = *value;
    } else if (name == "--baud") {
      const std::optional<long> number = wholeNumber(*value);
      if (!number || *number == 0) {
        return refuse("--baud takes a rate in bits per second, not " + *value);
      }
      options.baud = static_cast<int>(*number);
      baud_given = true;
    } else if (name == "--dir") {
      if (value->empty()) return refuse("--dir needs a directory");
      options.directory = *value;
    } else if (name == "--gap") {
      char* end = nullptr;
      errno = 0;
      // strtod must use up the whole text, so "3min" is refused. 0.05 gives 3000 ms; zero,
      // negative numbers and anything that rounds to less than 1 ms fail ms < 1. The isfinite
      // check is needed for "nan", which the comparison with the limit would let through.
      const double minutes = std::strtod(value->c_str(), &end);
      const int64_t ms = std::llround(minutes * 60000.0);
      if (value->empty() || *end != '\0' || errno != 0 ||
          !std::isfinite(minutes) || minutes > kLongestGapMinutes || ms < 1) {
        return refuse("--gap takes minutes above 0 and up to a week, not " +
                      *value);
      }
      options.gap_ms = ms;
    } else if (name == "--archive") {
      if (value->empty()) return refuse("--archive needs a database");
      options.archive = *value;
    } else if (name == "--station") {
      if (value->empty()) return refuse("--station needs a call sign");
      options.station = *value;
    }
  }
  // These checks wait until all arguments are read, so the order of the options does not matter.
  if (tcp_given && options.serial) {
    return refuse("--tcp and --serial exclude each other");
  }
  // The flag is needed because a rate of 9600 may be the default or may have been given.
  if (baud_given && !options.serial) return refuse("--baud needs --serial");
  if (!options.station.empty() && options.archive.empty()) {
    return refuse("--station needs --archive");
  }
  if (!options.archive.empty() && options.station.empty()) {
    return refuse("--archive needs --station CALL");
  }
  return line;
}

// A host with a colon gets brackets, so that the port stays distinct: "[::1]:8001".
std::string tncName(const Options& options) {
  if (options.serial) return options.device;
  const bool v6 = options.host.find(':') != std::string::npos;
  return (v6 ? "[" + options.host + "]" : options.host) + ":" +
         std::to_string(options.port);
}

const char* usageText() {
  return "Usage: kissrec [--tcp HOST:PORT | --serial DEVICE [--baud N]]\n"
         "               [--dir DIR] [--gap MINUTES] [--archive DB "
         "--station CALL]\n"
         "\n"
         "Records the KISS stream of a TNC, one capture per pass: every whole\n"
         "frame exactly as the TNC sent it, each between its own FENDs. A "
         "pass\n"
         "ends when no frame has come for the gap; its file is written as\n"
         "MMDDhhmm.KSP (the UTC minute of its first frame) and named\n"
         "MMDDhhmm.KSS when the pass ends. Reconnects by itself.\n"
         "\n"
         "  --tcp HOST:PORT   a TNC serving KISS over TCP (default "
         "localhost:8001)\n"
         "  --serial DEVICE   a TNC on a serial line, in raw mode\n"
         "  --baud N          its rate in bits per second (default 9600)\n"
         "  --dir DIR         where the captures go (default .)\n"
         "  --gap MINUTES     the quiet that ends a pass (default 3; "
         "decimals\n"
         "                    allowed: 0.05 is three seconds)\n"
         "  --archive DB      also put every frame into this satdb archive\n"
         "  --station CALL    the receiving station, for the archive\n"
         "\n"
         "Signals: SIGINT and SIGTERM close the capture whole, name it and "
         "exit 0;\n"
         "SIGHUP ends the pass, the next frame starts a new file.\n"
         "\n"
         "Exit codes: 0 after a signal to stop; the system's error number "
         "after a\n"
         "failed file operation (a full disk: 28); 64 a bad command line, "
         "66 a\n"
         "device missing or not a terminal, 68 a host that does not "
         "resolve.\n"
         "\n"
         "kissrec --version shows the version.\n"
         "See man kissrec\n";
}

}  // namespace recorder
