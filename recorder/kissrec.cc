/*
 * Takes the program from its arguments to its exit code. kissrecMain checks the TNC, the directory
 * and the archive in that order, before anything is recorded, and a failed check becomes one line
 * on stderr and the exit code. What passes is gathered in a RecorderSetup, which the Recorder
 * takes over for its run. The archive sink, signals and clock that the setup points to stay owned
 * by kissrecMain.
 */
#include "recorder/kissrec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/files/status.h"
#include "core/process/exit_code.h"
#include "core/process/program_info.h"
#include "recorder/archive_sink.h"
#include "recorder/clock.h"
#include "recorder/recorder.h"
#include "recorder/signals.h"

namespace recorder {
namespace {

void printRefusal(const Refusal& refusal) {
  std::fprintf(stderr, "kissrec: %s [%d]\n", refusal.message.c_str(),
               refusal.exit_code);
}

}  // namespace

std::optional<Refusal> findTnc(const Options& options, TncTarget* target) {
  target->serial = options.serial;
  target->name = tncName(options);
  if (!options.serial) {
    target->host = options.host;
    std::string error;
    // Resolved once, here; the recorder works through the stored addresses whenever it connects.
    target->addresses = resolveHost(options.host, options.port, &error);
    if (target->addresses.empty()) {
      return Refusal{core::exit_code::kNoHost,
                     "unknown host " + options.host + ": " + error};
    }
    return std::nullopt;
  }
  const std::optional<speed_t> speed = serialSpeed(options.baud);
  if (!speed) {
    return Refusal{core::exit_code::kUsage,
                   "no such serial rate: " + std::to_string(options.baud)};
  }
  target->device = options.device;
  target->speed = *speed;
  const int fd = openSerial(options.device, *speed);
  if (fd < 0) {
    // Saved first, since building the message may change errno.
    const int error = errno;
    return Refusal{core::exit_code::kNoInput,
                   error == ENOTTY ? options.device + " is not a terminal"
                                   : "cannot open " + options.device + ": " +
                                         std::strerror(error)};
  }
  ::close(fd);
  return std::nullopt;
}

std::optional<Refusal> checkDirectory(const std::string& directory) {
  struct stat info {};
  int error = 0;
  // The errno reported below is from stat when that failed, else from faccessat. Creating files in
  // a directory takes both write and search permission, and AT_EACCESS tests them for the
  // effective user, the one who will create the files.
  const bool found = ::stat(directory.c_str(), &info) == 0;
  if (found && !S_ISDIR(info.st_mode)) {
    error = ENOTDIR;
  } else if (!found || ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK,
                                   AT_EACCESS) != 0) {
    error = errno;
  }
  if (error == 0) return std::nullopt;
  const core::Status status = core::Status::IoError(error, directory);
  return Refusal{status.exitCode(),
                 status.message() + ": no captures can be written there"};
}

int kissrecMain(int argc, char** argv) {
  const CommandLine line =
      parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.action) {
    case CommandLine::Action::kHelp:
      return core::writeAnswer(usageText());
    case CommandLine::Action::kVersion:
      return core::writeAnswer(core::versionText("kissrec"));
    case CommandLine::Action::kRefuse:
      printRefusal(Refusal{line.exit_code, line.refusal});
      return line.exit_code;
    case CommandLine::Action::kRun:
      break;
  }
  const Options& options = line.options;
  RecorderSetup setup;
  if (std::optional<Refusal> refusal = findTnc(options, &setup.target)) {
    printRefusal(*refusal);
    return refusal->exit_code;
  }
  if (std::optional<Refusal> refusal = checkDirectory(options.directory)) {
    printRefusal(*refusal);
    return refusal->exit_code;
  }
  std::unique_ptr<ArchiveSink> archive;
  RealClock clock;
  // Stamps the line itself, unlike setup.log below, whose text comes already stamped from
  // Recorder::say.
  auto log = [&clock](const std::string& text) {
    std::fprintf(stderr, "%s\n",
                 (utcStamp(clock.utcSeconds()) + " " + text).c_str());
  };
  if (!options.archive.empty()) {
    // Checked before the sink is made, so that a bad database is refused at the start and not in
    // the middle of a recording.
    const archive::Outcome outcome = checkArchive(options.archive);
    if (!outcome.ok()) {
      printRefusal(Refusal{outcome.exitCode(),
                           archiveLine(options.archive, outcome.message())});
      return outcome.exitCode();
    }
    archive =
        std::make_unique<ArchiveSink>(options.archive, options.station, log);
    // A plain pointer: archive keeps the ownership and, being declared earlier, outlives the
    // recorder.
    setup.more_sinks.push_back(archive.get());
  }
  // In place before the recorder starts, so that a signal during a pass lets it close the capture.
  ProcessSignals signals;
  if (!signals.install()) {
    const int error = errno;
    std::fprintf(stderr, "kissrec: %s\n",
                 core::exit_code::ioErrorLine(error, "signal pipe").c_str());
    return core::exit_code::fileError(error);
  }
  setup.signals = &signals;
  setup.clock = &clock;
  setup.directory = options.directory;
  setup.gap_ms = options.gap_ms;
  setup.log = [](const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
  };
  Recorder recorder(std::move(setup));
  return recorder.run();
}

}  // namespace recorder
