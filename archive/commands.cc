/*
 * Runs the satdb command line, from arguments to exit status. runSatdb parses the arguments,
 * answers help and version, picks the archive and the timeout, and hands over to one function per
 * command. Those functions check their options before they open the store, so a usage error never
 * touches an archive. Failures come back as an Outcome, which fail() turns into a line on stderr
 * and an exit status. The timeout travels in a global that must be set before a command opens its
 * store.
 */
#include "archive/commands.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "archive/coefficient_sets.h"
#include "archive/exporter.h"
#include "archive/importer.h"
#include "archive/passes.h"
#include "archive/store/stop_signals.h"
#include "archive/store/store.h"
#include "archive/time_text.h"
#include "core/process/exit_code.h"
#include "core/process/process_guard.h"
#include "core/process/program_info.h"

namespace archive {
namespace {

namespace exit_code = core::exit_code;

// The options a command takes, and whether each takes a value.
struct OptionSpec {
  // Spelled as typed, dashes included, since it is compared with the argument directly.
  const char* name;
  bool takes_value;
};

// Options are keyed with their dashes. An option given twice keeps its last value, and an empty
// command means that none was named.
struct Parsed {
  std::string command;
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
  std::vector<std::string> positional;
};

int usageError(const std::string& message) {
  std::fprintf(stderr, "satdb: %s (satdb --help shows the usage)\n",
               message.c_str());
  return exit_code::kUsage;
}

// A reader that has gone (`satdb export | head -1`) has all it wanted: the
// run ends at once without a word, with the status a death by SIGPIPE
// would give, so that a pipeline reads as it does with the signal.
int lostReader() { return exit_code::signalled(SIGPIPE); }

// An EPIPE outcome counts as a reader that has gone, not as an error. An empty message prints
// nothing, which is how an import stopped by a signal ends with its status alone.
int fail(const Outcome& outcome) {
  if (outcome.exitCode() == EPIPE) return lostReader();
  if (!outcome.message().empty()) {
    std::fprintf(stderr, "satdb: %s\n", outcome.message().c_str());
  }
  return outcome.exitCode();
}

// The reference stays valid after the call because both the table and the empty list are static.
// An unknown or empty command gets the empty list.
const std::vector<OptionSpec>& optionsOf(const std::string& command) {
  static const std::map<std::string, std::vector<OptionSpec>> table = {
      {"init", {}},
      {"import", {{"--station", true}, {"--jobs", true}, {"--quiet", false}}},
      {"coefficients", {{"--from", true}}},
      {"list", {}},
      {"passes", {{"--sat", true}, {"--from", true}, {"--to", true}}},
      {"export",
       {{"--sat", true},
        {"--kind", true},
        {"--channels", true},
        {"--from", true},
        {"--to", true},
        {"--format", true},
        {"--raw", false},
        {"-o", true}}},
  };
  static const std::vector<OptionSpec> none;
  const auto found = table.find(command);
  return found == table.end() ? none : found->second;
}

// The same six names stand in the table above, in the loop in parse and in the dispatch of
// runSatdb. A new command has to be added to each of them.
bool knownCommand(const std::string& command) {
  return command == "init" || command == "import" ||
         command == "coefficients" || command == "list" ||
         command == "passes" || command == "export";
}

// Options may stand anywhere; "--" ends them. Returns an error text.
std::string parse(const std::vector<std::string>& args, Parsed* parsed) {
  bool options_end = false;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // A lone "-" and an empty argument count as plain words. The first plain word is the command,
    // even after "--", and the rest are positional.
    if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
      if (parsed->command.empty()) {
        parsed->command = arg;
        if (!knownCommand(arg)) return "no command " + arg;
      } else {
        parsed->positional.push_back(arg);
      }
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    std::string value;
    bool has_inline = false;
    const size_t eq = arg.find('=');
    // Only the first '=' splits, so "--db=host=a" gives the value "host=a". Short options are not
    // split: "-o=x" is looked up whole and is unknown.
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_inline = true;
    }
    bool takes_value = false;
    bool known = false;
    if (arg == "--db" || arg == "--timeout") {
      known = true;
      takes_value = true;
    } else if (arg == "--help" || arg == "-h" || arg == "--version") {
      known = true;
    } else {
      // The command's own; before the command is named, any command's.
      for (const char* command :
           {"init", "import", "coefficients", "list", "passes", "export"}) {
        // Before the command is named an option may match under several commands, and the last
        // match decides whether it takes a value. Commands that share an option name must
        // therefore agree on that.
        if (!parsed->command.empty() && parsed->command != command) continue;
        for (const OptionSpec& option : optionsOf(command)) {
          if (arg == option.name) {
            known = true;
            takes_value = option.takes_value;
          }
        }
      }
    }
    if (!known) return "unknown option " + arg;
    if (takes_value) {
      if (!has_inline) {
        // The next argument is taken whatever it looks like: "--sat --raw" makes "--raw" the
        // satellite.
        if (i + 1 >= args.size()) return arg + " needs a value";
        value = args[++i];
      }
      parsed->values[arg] = value;
    } else {
      if (has_inline) return arg + " takes no value";
      parsed->flags.insert(arg);
    }
  }
  // Options given before the command must be the command's.
  for (const auto& [name, value] : parsed->values) {
    if (name == "--db" || name == "--timeout") continue;
    bool fits = false;
    // In "satdb --raw import x", --raw was accepted early because export has it; here it is
    // refused, as import does not.
    for (const OptionSpec& option : optionsOf(parsed->command)) {
      if (name == option.name) fits = true;
    }
    if (!fits) return name + " is not an option of " + parsed->command;
  }
  for (const std::string& name : parsed->flags) {
    if (name == "--help" || name == "-h" || name == "--version") continue;
    bool fits = false;
    for (const OptionSpec& option : optionsOf(parsed->command)) {
      if (name == option.name) fits = true;
    }
    if (!fits) return name + " is not an option of " + parsed->command;
  }
  return std::string();
}

// --timeout, for every command's archive.
StoreOptions g_store_options;

// --db comes first, then SATDB, then the default name in the current directory. An empty SATDB
// counts as unset, while an empty --db is passed on as given.
std::string databasePath(const Parsed& parsed) {
  const auto found = parsed.values.find("--db");
  if (found != parsed.values.end()) return found->second;
  const char* env = std::getenv("SATDB");
  if (env != nullptr && env[0] != '\0') return env;
  return "satdb.sqlite";
}

std::optional<std::string> valueOf(const Parsed& parsed,
                                   const std::string& name) {
  const auto found = parsed.values.find(name);
  if (found == parsed.values.end()) return std::nullopt;
  return found->second;
}

// --from / --to: a time or a date; absent, the whole range.
bool timeOption(const Parsed& parsed, const std::string& name, int64_t fallback,
                int64_t* value, std::string* error) {
  // A missing option succeeds with the fallback. On a bad time `*value` is left alone and only
  // `*error` is set.
  const std::optional<std::string> text = valueOf(parsed, name);
  if (!text) {
    *value = fallback;
    return true;
  }
  const std::optional<int64_t> seconds = parseIsoTime(*text);
  if (!seconds) {
    *error = name + " " + *text +
             ": not an ISO 8601 UTC time or date (1992-04-19T11:40:00Z)";
    return false;
  }
  *value = *seconds;
  return true;
}

int runInit(const std::string& db) {
  std::unique_ptr<Store> store;
  Outcome outcome = openStore(db, OpenMode::kCreate, &store, g_store_options);
  if (!outcome.ok()) return fail(outcome);
  // The store's name: a connection string's password is not shown.
  std::fprintf(stderr, "satdb: %s is an archive (schema %d)\n",
               store->name().c_str(), kSchemaVersion);
  return exit_code::kOk;
}

int runImportCommand(const std::string& db, const Parsed& parsed) {
  if (parsed.positional.empty()) return usageError("import needs a PATH");
  ImportOptions options;
  if (auto station = valueOf(parsed, "--station")) {
    // Leaving the option out is fine, but an empty value is refused rather than treated as absent.
    if (station->empty()) return usageError("--station needs a call");
    options.station = *station;
  }
  if (auto jobs = valueOf(parsed, "--jobs")) {
    char* end = nullptr;
    const long n = std::strtol(jobs->c_str(), &end, 10);
    // Refuses an empty text, trailing characters such as "8x", and numbers out of range. A number
    // too large for long comes back as LONG_MAX, which is above 1024 and so refused too.
    if (end == jobs->c_str() || *end != '\0' || n < 1 || n > 1024) {
      return usageError("--jobs " + *jobs + ": not a number from 1 to 1024");
    }
    options.jobs = static_cast<int>(n);
  }
  options.quiet = parsed.flags.count("--quiet") != 0;
  // Progress is shown only when stderr is a terminal, so a log file does not collect it.
  options.progress = ::isatty(STDERR_FILENO) != 0;
  std::unique_ptr<Store> store;
  Outcome outcome = openStore(db, OpenMode::kWrite, &store, g_store_options);
  if (!outcome.ok()) return fail(outcome);
  ImportTotals totals;
  outcome = runImport(*store, parsed.positional, options, std::cerr, &totals);
  std::cerr.flush();
  if (!outcome.ok()) return fail(outcome);
  // A stop after the last file, which the import no longer looked for.
  if (StopSignals::pending() != 0) {
    return exit_code::signalled(StopSignals::pending());
  }
  return exit_code::kOk;
}

// The data a reading command writes; as core::writeAnswer, but a reader
// gone is no error.
int writeData(std::string_view data) {
  // Cleared so that an EPIPE left over from an earlier call is not taken for one of this write.
  errno = 0;
  const bool whole =
      std::fwrite(data.data(), 1, data.size(), stdout) == data.size();
  // fwrite may only have filled the buffer, so the flush is where a full disk or a closed pipe can
  // first show. It runs even after a short write.
  if (std::fflush(stdout) == 0 && whole) return exit_code::kOk;
  if (errno == EPIPE) return lostReader();
  // Kept in a copy because the printing below may change errno.
  const int error_number = errno;
  std::fprintf(stderr, "%s\n",
               exit_code::ioErrorLine(error_number, "standard output").c_str());
  return exit_code::fileError(error_number);
}

// Widths are in bytes, and a longer text is not cut: it pushes the rest of its row to the right.
std::string padded(std::string text, size_t width, bool right) {
  if (text.size() >= width) return text;
  const std::string fill(width - text.size(), ' ');
  return right ? fill + text : text + fill;
}

int runList(const std::string& db) {
  std::unique_ptr<Store> store;
  Outcome outcome = openStore(db, OpenMode::kReadOnly, &store, g_store_options);
  if (!outcome.ok()) return fail(outcome);
  std::vector<SatelliteSummary> rows;
  outcome = store->summaries(&rows);
  if (!outcome.ok()) return fail(outcome);
  std::string out =
      "Satellite  First                 Last                      Frames  "
      "WOD records  Receptions  Stations  Conflicts\n";
  for (const SatelliteSummary& row : rows) {
    // A first time later than the last marks a satellite without a time range; it shows "-" in
    // both columns.
    const bool any = row.first <= row.last;
    // The widths here must follow the heading above: 9 for "Satellite", 20 for a time such as
    // 1992-04-19T11:40:00Z, and so on.
    out += padded(row.name, 9, false) + "  ";
    out += padded(any ? isoTime(row.first) : "-", 20, false) + "  ";
    out += padded(any ? isoTime(row.last) : "-", 20, false) + "  ";
    out += padded(std::to_string(row.frames), 10, true) + "  ";
    out += padded(std::to_string(row.wod_records), 11, true) + "  ";
    out += padded(std::to_string(row.receptions), 10, true) + "  ";
    out += padded(std::to_string(row.stations), 8, true) + "  ";
    out += padded(std::to_string(row.conflicts), 9, true) + "\n";
  }
  return writeData(out);
}

int runPassesCommand(const std::string& db, const Parsed& parsed) {
  if (!parsed.positional.empty()) {
    return usageError("passes takes no " + parsed.positional.front());
  }
  std::string error;
  int64_t from, to;
  // The two extremes of int64_t stand for an open end, so without options the whole archive is
  // covered.
  if (!timeOption(parsed, "--from", INT64_MIN, &from, &error) ||
      !timeOption(parsed, "--to", INT64_MAX, &to, &error)) {
    return usageError(error);
  }
  std::unique_ptr<Store> store;
  Outcome outcome = openStore(db, OpenMode::kReadOnly, &store, g_store_options);
  if (!outcome.ok()) return fail(outcome);
  std::string out;
  outcome = listPasses(*store, valueOf(parsed, "--sat"), from, to, &out);
  if (!outcome.ok()) return fail(outcome);
  return writeData(out);
}

int runCoefficientsCommand(const std::string& db, const Parsed& parsed) {
  if (parsed.positional.size() != 2) {
    return usageError("coefficients takes SATELLITE FILE");
  }
  // INT64_MIN is also kFromTheBeginning, so leaving --from out stores the set as valid from the
  // beginning.
  int64_t valid_from = INT64_MIN;
  std::string error;
  if (!timeOption(parsed, "--from", INT64_MIN, &valid_from, &error)) {
    return usageError(error);
  }
  std::unique_ptr<Store> store;
  Outcome outcome = openStore(db, OpenMode::kWrite, &store, g_store_options);
  if (!outcome.ok()) return fail(outcome);
  outcome = storeCoefficientFile(*store, parsed.positional[0],
                                 parsed.positional[1], valid_from);
  if (!outcome.ok()) return fail(outcome);
  return exit_code::kOk;
}

int runExportCommand(const std::string& db, const Parsed& parsed) {
  if (!parsed.positional.empty()) {
    return usageError("export takes no " + parsed.positional.front());
  }
  ExportRequest request;
  const std::optional<std::string> satellite = valueOf(parsed, "--sat");
  // Checked by hand, as parse knows which options a command takes but not which it needs.
  if (!satellite) return usageError("export needs --sat SATELLITE");
  request.satellite = *satellite;
  const std::string kind = valueOf(parsed, "--kind").value_or("tlm");
  if (kind == "tlm") {
    request.kind = Kind::kTlm;
  } else if (kind == "wod") {
    request.kind = Kind::kWod;
  } else if (kind == "status") {
    request.kind = Kind::kStatus;
  } else {
    return usageError("--kind " + kind + ": tlm, wod or status");
  }
  const std::string format = valueOf(parsed, "--format").value_or("csv");
  if (format == "csv") {
    request.format = ExportFormat::kCsv;
  } else if (format == "tsv") {
    request.format = ExportFormat::kTsv;
  } else if (format == "jsonl") {
    request.format = ExportFormat::kJsonLines;
  } else {
    return usageError("--format " + format + ": csv, tsv or jsonl");
  }
  if (auto channels = valueOf(parsed, "--channels")) {
    request.channels = *channels;
    // Kept beside the text so that an empty list given on purpose can be told from no list at all.
    request.channels_given = true;
  }
  request.raw = parsed.flags.count("--raw") != 0;
  std::string error;
  if (!timeOption(parsed, "--from", INT64_MIN, &request.from, &error) ||
      !timeOption(parsed, "--to", INT64_MAX, &request.to, &error)) {
    return usageError(error);
  }
  request.output = valueOf(parsed, "-o").value_or("-");
  std::unique_ptr<Store> store;
  Outcome outcome = openStore(db, OpenMode::kReadOnly, &store, g_store_options);
  if (!outcome.ok()) return fail(outcome);
  // Output errors come back in the outcome, so an EPIPE passed on by the export ends quietly
  // through fail().
  outcome = exportFrames(*store, request);
  if (!outcome.ok()) return fail(outcome);
  return exit_code::kOk;
}

}  // namespace

// Written by hand and not built from the option table, so a change to optionsOf has to be made
// here as well.
std::string satdbUsage() {
  return "Usage: satdb [--db FILE] [--timeout SECONDS] init\n"
         "       satdb [--db FILE] import [--station CALL] [--jobs N] "
         "[--quiet] PATH...\n"
         "       satdb [--db FILE] coefficients SATELLITE FILE [--from DATE]\n"
         "       satdb [--db FILE] list\n"
         "       satdb [--db FILE] passes [--sat S] [--from T] [--to T]\n"
         "       satdb [--db FILE] export --sat S [--kind tlm|wod|status] "
         "[--channels LIST] [--from T] [--to T] [--format csv|tsv|jsonl] "
         "[--raw] [-o FILE]\n"
         "       satdb --help | --version\n"
         "\n"
         "A mission archive of Microsat telemetry: every frame of every "
         "capture imported, each once. The archive is FILE, else $SATDB, "
         "else satdb.sqlite here; a postgresql:// URI or libpq key=value "
         "pairs name a PostgreSQL database instead. --timeout: a statement "
         "that runs longer is cancelled (exit 75). T is an ISO 8601 UTC time "
         "or date "
         "(1992-04-19T11:40:00Z, 1992-04-19); --from is inclusive, --to "
         "exclusive.\n"
         "See man satdb\n";
}

int runSatdb(const std::vector<std::string>& args) {
  core::process::installProcessGuard();
  Parsed parsed;
  const std::string error = parse(args, &parsed);
  // Help is looked at before the parse error, so "satdb --help bogus" still shows the usage. In
  // "satdb bogus --help" parsing stops at the bad command, the flag is never recorded, and the
  // error is reported.
  if (parsed.flags.count("--help") != 0 || parsed.flags.count("-h") != 0) {
    return core::writeAnswer(satdbUsage());
  }
  if (parsed.flags.count("--version") != 0) {
    return core::writeAnswer(core::versionText("satdb"));
  }
  if (!error.empty()) return usageError(error);
  if (parsed.command.empty()) return usageError("no command given");
  const std::string db = databasePath(parsed);
  if (auto timeout = valueOf(parsed, "--timeout")) {
    char* end = nullptr;
    const double seconds = std::strtod(timeout->c_str(), &end);
    // Written as !(seconds > 0) so that NaN is refused along with zero and negatives. The limit of
    // 365 days also refuses infinity and keeps the conversion to milliseconds well within int64_t.
    if (end == timeout->c_str() || *end != '\0' || !(seconds > 0) ||
        seconds > 86400.0 * 365) {
      return usageError("--timeout " + *timeout +
                        ": not a number of seconds above 0");
    }
    // A time below a millisecond would be cut to 0, so 0.0004 seconds becomes 1 ms.
    g_store_options.timeout_ms =
        std::max<int64_t>(1, static_cast<int64_t>(seconds * 1000));
  }
  if (parsed.command == "init") {
    if (!parsed.positional.empty()) {
      return usageError("init takes no " + parsed.positional.front());
    }
    return runInit(db);
  }
  if (parsed.command == "import") return runImportCommand(db, parsed);
  if (parsed.command == "coefficients") {
    return runCoefficientsCommand(db, parsed);
  }
  if (parsed.command == "list") {
    if (!parsed.positional.empty()) {
      return usageError("list takes no " + parsed.positional.front());
    }
    return runList(db);
  }
  if (parsed.command == "passes") return runPassesCommand(db, parsed);
  // Only export is left here, since parse lets no other command name through.
  return runExportCommand(db, parsed);
}

}  // namespace archive
