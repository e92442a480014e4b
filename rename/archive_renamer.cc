/*
 * Renames captures after the time and satellite of their first telemetry frame and logs the
 * outcome of each. runRetitle opens the log, lists the matching files and passes them one at a
 * time to retitleFile, which reads the capture, looks up the satellite's code, renames the file
 * and appends its row. One stream, progress line, reporter and directory index are shared by all
 * files, so each capture must be closed before the next is opened. A capture without a known
 * satellite keeps its name and the run goes on; a failed file operation ends it.
 */
#include "rename/archive_renamer.h"

#include "core/capture/capture_stream.h"
#include "core/capture/damage_reporter.h"
#include "core/capture/frame_header.h"
#include "core/console/clear_rows.h"
#include "core/console/console.h"
#include "core/files/dos_files.h"
#include "core/files/file_scan.h"
#include "core/run/screen_reporter.h"
#include "tlm/tlm_frames.h"

namespace renamer {
namespace {

constexpr int kNoTelemetryRow = 20;
constexpr int kResultRow = 21;

struct ArchiveCode {
  const char* satellite;
  const char* code;
};
constexpr ArchiveCode kSatelliteArchiveCodes[] = {
    {"PACSAT", "16R"},
    {"DOVE", "17R"},
    {"WEBER", "18R"},
    {"LUSAT", "19R"},
};

// The text takes the whole row: what an earlier file left there goes.
void replaceRow(core::Console& console, int row, std::string_view text) {
  console.moveTo(row, 1);
  console.write(text);
  console.clearToEndOfLine();
  console.endLine();
}

}  // namespace

const char* archiveCode(std::string_view satellite_name) {
  for (const ArchiveCode& row : kSatelliteArchiveCodes) {
    // The whole name is compared, case included: neither "pacsat" nor "PACSAT-1" finds a row.
    if (satellite_name == row.satellite) return row.code;
  }
  return nullptr;
}

std::string archiveName(const core::SpacecraftTime& time, const char* code) {
  // 19 April, 13:05 and "16R" give 04191305.16R, 12 characters like the name columns of the log.
  // Year and seconds are left out, so two captures of one satellite that begin in the same minute
  // get the same name, and the second rename is refused.
  return core::twoDigits(time.month) + core::twoDigits(time.day) +
         core::twoDigits(time.hour) + core::twoDigits(time.minute) + "." + code;
}

const std::vector<std::string>& retitleLogHeader() {
  // The 36 blanks put the errors title above "Corrupt", which also starts after 36 characters.
  // Built once, so the returned reference stays valid.
  static const std::vector<std::string> header = {
      "Telemetry File Processing Error Log",
      "",
      "",
      std::string(36, ' ') + "<<****** ERRORS ******>>",
      "Orig File Name     New File Name    Corrupt   Frame     Call",
      std::string(38, ' ') + "Data    Length    Sign",
      "",
  };
  return header;
}

std::string formatRetitleLogRow(std::string_view old_name,
                                std::string_view new_name,
                                const core::FileErrorCounts& counts) {
  // The counts follow as in the common row.
  return core::formatLogRow(core::rightAligned(old_name, 12) +
                                std::string(7, ' ') +
                                core::rightAligned(new_name, 12),
                            counts);
}

core::Status retitleFile(core::Console& console, core::CaptureStream& stream,
                         core::ProgressLine& progress,
                         core::ScreenReporter& reporter, core::ErrorLog& log,
                         core::DirectoryIndex& names,
                         const std::string& old_name) {
  reporter.startFile(old_name);
  // These rows are not written for every file, so a message from the previous one would stay. The
  // result row is missing here because both outcomes below rewrite it.
  core::clearRows(console, {kNoTelemetryRow, core::kFrameLengthRow,
                            core::kCorruptDataRow, core::kCallSignRow});
  core::Status status = stream.open(old_name);
  if (!status.ok()) return status;
  progress.begin(core::ProgressLine::Doing::kReading, old_name);
  const tlm::FirstTlmFrame first = tlm::findFirstTlmFrame(stream, reporter);
  progress.end();
  // Closed before the rename; if closing fails, the file keeps its old name and gets no log row.
  status = stream.close();
  if (!status.ok()) return status;

  // A call sign outside the table is not renamed: it may hold "/" or ".",
  // and it is no archive code.
  const char* code = archiveCode(first.satellite_name);
  std::string new_name;
  if (code != nullptr) {
    new_name = archiveName(first.time, code);
    // The index goes along so that a name given earlier in this run counts as taken. On failure
    // the function returns before the result line and the log row are written.
    status = core::renameNoReplace(names, old_name, new_name);
    if (!status.ok()) return status;
    replaceRow(console, kResultRow, old_name + " was renamed to " + new_name);
  } else {
    replaceRow(console, kNoTelemetryRow,
               "Invalid Satellite Name or No Name/Telemetry Found");
    // Twelve asterisks fill the new name's column, so the counts stay aligned.
    new_name = kNotRenamed;
    replaceRow(console, kResultRow, old_name + " was NOT renamed!");
  }
  // Files that were not renamed are logged too, with the damage counts the reporter holds from the
  // walk.
  return log.appendLine(
      formatRetitleLogRow(old_name, new_name, reporter.counts()));
}

const core::Banner& retitleBanner() {
  static const core::Banner banner = {
      "RETITLE      Version 1.6",
      "04/19/92",
      {"RETITLE.EXE converts your MicroSat telemetry data file name to the "
       "AMSAT-NA",
       "Telemetry Data Archive standard file name.  This program will only "
       "work with",
       "the raw binary telemetry data captured in the KISS format."},
  };
  return banner;
}

core::Status runRetitle(core::Console& console, core::ErrorLog& log,
                        const std::vector<std::string>& args) {
  const std::string extension = core::searchExtension(args, "RAW");
  // Opened before anything is renamed: without a log the run ends with every file untouched.
  core::Status status = log.open(retitleLogHeader());
  if (!status.ok()) return status;
  core::CaptureStream stream(core::kLongHeaderCapacity);
  core::ProgressLine progress(console);
  stream.setProgressObserver(&progress);
  core::ScreenReporter reporter(console);
  core::showBanner(console, retitleBanner(), true);

  // The names are taken before the first rename: a renamed file that kept
  // the search extension must not come round again. The directory is read
  // once; the renames keep its names up to date.
  core::DirectoryIndex names("");
  for (const std::string& name : core::scanDirectory(names, extension)) {
    status = retitleFile(console, stream, progress, reporter, log, names, name);
    // The first failure leaves the remaining captures unread. An unknown satellite returns the
    // status of the log row, so it does not stop the scan.
    if (!status.ok()) return status;
  }
  return core::Status::Ok();
}

}  // namespace renamer
